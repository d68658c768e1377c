import { Command } from "cmdk";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuEmpty({ className, ...props }: ComponentProps<typeof Command.Empty>) {
  return <Command.Empty className={cn("py-8 text-center text-sm text-fg-faint", className)} {...props} />;
}
