import { useEffect, useRef } from "react";

/** A ref whose element takes the focus when it first appears, so a new step or view does not leave the focus on the page body. */
export function useFocusOnMount<T extends HTMLElement>() {
  const ref = useRef<T | null>(null);
  useEffect(() => {
    ref.current?.focus({ preventScroll: true });
  }, []);
  return ref;
}
