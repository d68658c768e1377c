import * as Dialog from "@radix-ui/react-dialog";
import type { ComponentProps } from "react";
import { CommandMenu } from "./CommandMenu";
import { DialogContent } from "./DialogContent";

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
