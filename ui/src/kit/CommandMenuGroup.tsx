import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuGroup({ className, ...props }: ComponentProps<typeof Command.Group>) {
  return <Command.Group className={cn("text-fg", className)} {...props} />;
}
