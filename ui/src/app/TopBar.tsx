import * as Select from "@radix-ui/react-select";
import * as Tooltip from "@radix-ui/react-tooltip";
import { ArrowLeft } from "lucide-react";
import { Badge } from "../kit/badge";
import { Button } from "../kit/button";
import { SelectContent, SelectItem, SelectTrigger } from "../kit/select";
import { TooltipContent } from "../kit/tooltip";
import { useDiffStore } from "../stores/diffStore";
import { useRepoStore } from "../stores/repoStore";
import { useTheme } from "../theme/useTheme";

export function TopBar() {
  const { theme, themes, setThemeId } = useTheme();
  const repo = useRepoStore((s) => s.repo);
  const closeRepo = useRepoStore((s) => s.closeRepo);
  const resetDiff = useDiffStore((s) => s.reset);
  return (
    <header className="flex h-11 shrink-0 items-center gap-3 border-b border-border bg-panel px-3">
      {repo && (
        <Tooltip.Root>
          <Tooltip.Trigger asChild>
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label="Switch repository"
              onClick={() => {
                resetDiff();
                closeRepo();
              }}
            >
              <ArrowLeft className="size-4" />
            </Button>
          </Tooltip.Trigger>
          <TooltipContent>Switch repository</TooltipContent>
        </Tooltip.Root>
      )}
      <span className="text-sm font-semibold">{repo ? repo.name : "Tavro"}</span>
      {repo && (
        <Badge size="sm" mono>
          {repo.branch ?? "detached"}
        </Badge>
      )}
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
