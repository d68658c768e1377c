import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuList({ className, ...props }: ComponentProps<typeof Command.List>) {
  return <Command.List className={cn("max-h-88 overflow-x-hidden overflow-y-auto p-1.5", className)} {...props} />;
}
