import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

// A plain dim, no backdrop blur: without a GPU the window redraws a blurred
// full-window layer on the processor at every frame of the fade.
export function DialogOverlay({ className, ...props }: ComponentProps<typeof Dialog.Overlay>) {
  return <Dialog.Overlay className={cn("tavro-overlay fixed inset-0 z-50 bg-black/55", className)} {...props} />;
}

export interface DialogContentProps extends ComponentProps<typeof Dialog.Content> {
  showClose?: boolean;
}

export function DialogContent({ className, children, showClose = true, ...props }: DialogContentProps) {
  return (
    <Dialog.Portal>
      <DialogOverlay />
      <Dialog.Content
        className={cn(
          "tavro-dialog fixed top-1/2 left-1/2 z-50 grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border border-border-strong bg-panel-raised p-5 shadow-2xl",
          className,
        )}
        {...props}
      >
        {children}
        {showClose && (
          <Dialog.Close className="absolute top-4 right-4 rounded-sm text-fg-faint opacity-70 outline-none transition-opacity hover:opacity-100 focus-visible:ring-2 focus-visible:ring-focus-ring">
            <X className="size-4" />
            <span className="sr-only">Close</span>
          </Dialog.Close>
        )}
      </Dialog.Content>
    </Dialog.Portal>
  );
}

export function DialogHeader({ className, ...props }: Omit<ComponentProps<"div">, "ref">) {
  return <div className={cn("flex flex-col gap-1", className)} {...props} />;
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof Dialog.Title>) {
  return <Dialog.Title className={cn("text-base font-semibold text-fg", className)} {...props} />;
}

export function DialogDescription({ className, ...props }: ComponentProps<typeof Dialog.Description>) {
  return <Dialog.Description className={cn("text-sm text-fg-muted", className)} {...props} />;
}
