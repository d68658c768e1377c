import * as Dialog from "@radix-ui/react-dialog";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function DialogOverlay({ className, ...props }: ComponentProps<typeof Dialog.Overlay>) {
  return <Dialog.Overlay className={cn("tavro-overlay fixed inset-0 z-50 bg-black/55 backdrop-blur-[2px]", className)} {...props} />;
}
