import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useRef, type ComponentProps } from "react";
import { cn } from "../lib/cn";

// A plain dim, no backdrop blur: without a GPU the window redraws a blurred
// full-window layer on the processor at every frame of the fade.
export function DialogOverlay({ className, ...props }: ComponentProps<typeof Dialog.Overlay>) {
  return <Dialog.Overlay className={cn("tavro-overlay fixed inset-0 z-50 bg-black/55", className)} {...props} />;
}

export interface DialogContentProps extends ComponentProps<typeof Dialog.Content> {
  showClose?: boolean;
}

/**
 * The focus goes back where it was when the dialog opened (a field, the
 * composer, a pane's control), not to a trigger: these dialogs open by keys.
 * An element that left the page meanwhile leaves the focus on the page.
 */
function useFocusReturn(props: Pick<DialogContentProps, "onOpenAutoFocus" | "onCloseAutoFocus">) {
  const before = useRef<Element | null>(null);
  return {
    onOpenAutoFocus(event: Event) {
      // Called before the dialog moves the focus into itself.
      before.current = document.activeElement;
      props.onOpenAutoFocus?.(event);
    },
    onCloseAutoFocus(event: Event) {
      props.onCloseAutoFocus?.(event);
      if (event.defaultPrevented) return;
      event.preventDefault();
      const el = before.current;
      before.current = null;
      if (el instanceof HTMLElement && el.isConnected) el.focus({ preventScroll: true });
    },
  };
}

export function DialogContent({ className, children, showClose = true, onOpenAutoFocus, onCloseAutoFocus, ...props }: DialogContentProps) {
  const focusReturn = useFocusReturn({ onOpenAutoFocus, onCloseAutoFocus });
  return (
    <Dialog.Portal>
      <DialogOverlay />
      <Dialog.Content
        className={cn(
          "tavro-dialog fixed top-1/2 left-1/2 z-50 grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border border-border-strong bg-panel-raised p-5 shadow-2xl",
          className,
        )}
        {...props}
        {...focusReturn}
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
