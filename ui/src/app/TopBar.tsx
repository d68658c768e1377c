import * as Select from "@radix-ui/react-select";
import { SelectContent, SelectItem, SelectTrigger } from "../kit/select";
import { useTheme } from "../theme/useTheme";

/** The home screen's top bar; the review screen has its own header. */
export function TopBar() {
  const { theme, themes, setThemeId } = useTheme();
  return (
    <header className="flex h-11 shrink-0 items-center gap-3 border-b border-border bg-panel px-3">
      <span className="text-sm font-semibold">Tavro</span>
      <div className="ml-auto">
        <Select.Root value={theme.id} onValueChange={setThemeId}>
          <SelectTrigger aria-label="Theme" className="w-48">
            <Select.Value />
          </SelectTrigger>
          <SelectContent>
            {themes.map((t) => (
              <SelectItem key={t.id} value={t.id}>
                {t.name}
              </SelectItem>
            ))}
          </SelectContent>
        </Select.Root>
      </div>
    </header>
  );
}
