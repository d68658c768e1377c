import { Command } from "cmdk";
import { Search } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuInput({ className, ...props }: ComponentProps<typeof Command.Input>) {
  return (
    <div className="flex items-center gap-2 border-b border-border px-3.5">
      <Search className="size-4 shrink-0 text-fg-faint" />
      <Command.Input
        className={cn(
          "h-11 w-full bg-transparent py-3 text-sm text-fg outline-none placeholder:text-fg-faint disabled:cursor-not-allowed disabled:opacity-50",
          className,
        )}
        {...props}
      />
    </div>
  );
}
