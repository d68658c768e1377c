import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenu({ className, ...props }: ComponentProps<typeof Command>) {
  return <Command className={cn("flex size-full flex-col overflow-hidden text-fg", className)} {...props} />;
}
