import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuItem({ className, ...props }: ComponentProps<typeof Command.Item>) {
  return (
    <Command.Item
      className={cn(
        "flex cursor-default items-center gap-2.5 rounded-md px-2.5 py-2 text-sm text-fg-muted outline-none select-none data-[disabled=true]:pointer-events-none data-[disabled=true]:opacity-45 data-[selected=true]:bg-accent-muted data-[selected=true]:text-fg",
        className,
      )}
      {...props}
    />
  );
}
