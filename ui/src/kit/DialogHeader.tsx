import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function DialogHeader({ className, ...props }: Omit<ComponentProps<"div">, "ref">) {
  return <div className={cn("flex flex-col gap-1", className)} {...props} />;
}
