import * as Dialog from "@radix-ui/react-dialog";
import { Command } from "cmdk";
import { Search } from "lucide-react";
import { useCallback, type ComponentProps } from "react";
import { cn } from "../lib/cn";
import { DialogContent } from "./dialog";

export function CommandMenu({ className, ...props }: ComponentProps<typeof Command>) {
  return <Command className={cn("flex size-full flex-col overflow-hidden text-fg", className)} {...props} />;
}

export interface CommandMenuDialogProps extends Omit<ComponentProps<typeof CommandMenu>, "ref"> {
  open: boolean;
  onOpenChange(open: boolean): void;
}

export function CommandMenuDialog({ open, onOpenChange, children, ...props }: CommandMenuDialogProps) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <DialogContent showClose={false} aria-describedby={undefined} className="top-[18%] max-w-[38rem] translate-y-0 gap-0 overflow-hidden p-0">
        <Dialog.Title className="sr-only">Command palette</Dialog.Title>
        <CommandMenu
          className="[&_[cmdk-group-heading]]:px-3 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-[11px] [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:tracking-wider [&_[cmdk-group-heading]]:text-fg-faint [&_[cmdk-group-heading]]:uppercase"
          {...props}
        >
          {children}
        </CommandMenu>
      </DialogContent>
    </Dialog.Root>
  );
}

// cmdk gives its input an id of its own and, when the highlighted item
// changes, focuses the element of that id again. A caller's id goes on the
// input; cmdk's moves to the row around it, which cannot take the focus, so
// the focus stays in the input.
export function CommandMenuInput({ className, id, ref, ...props }: ComponentProps<typeof Command.Input>) {
  const refs = useCallback(
    (input: HTMLInputElement | null) => {
      if (input && id && input.id !== id) {
        input.ownerDocument.querySelector(`label[for="${CSS.escape(input.id)}"]`)?.setAttribute("for", id);
        input.parentElement!.id = input.id;
        input.id = id;
      }
      if (typeof ref === "function") ref(input);
      else if (ref) ref.current = input;
    },
    [id, ref],
  );
  return (
    <div className="flex items-center gap-2 border-b border-border px-3.5">
      <Search className="size-4 shrink-0 text-fg-faint" />
      <Command.Input
        ref={refs}
        className={cn(
          "h-11 w-full bg-transparent py-3 text-sm text-fg outline-none placeholder:text-fg-faint disabled:cursor-not-allowed disabled:opacity-50",
          className,
        )}
        {...props}
      />
    </div>
  );
}

export function CommandMenuList({ className, ...props }: ComponentProps<typeof Command.List>) {
  return <Command.List className={cn("max-h-88 overflow-x-hidden overflow-y-auto p-1.5", className)} {...props} />;
}

export function CommandMenuEmpty({ className, ...props }: ComponentProps<typeof Command.Empty>) {
  return <Command.Empty className={cn("py-8 text-center text-sm text-fg-faint", className)} {...props} />;
}

export function CommandMenuGroup({ className, ...props }: ComponentProps<typeof Command.Group>) {
  return <Command.Group className={cn("text-fg", className)} {...props} />;
}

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

export function CommandMenuShortcut({ className, ...props }: Omit<ComponentProps<"span">, "ref">) {
  return <span className={cn("ml-auto flex items-center gap-1 font-mono text-[11px] text-fg-faint", className)} {...props} />;
}
