import { useMemo } from "react";
import { useImportedThemes } from "../highlight/useImportedThemes";
import { builtinThemes, type Theme } from "./themes";

/** The built-in themes, then the imported ones; a new list only when the imports change. */
export function useAllThemes(): Theme[] {
  const imported = useImportedThemes();
  return useMemo(() => [...builtinThemes, ...imported], [imported]);
}
