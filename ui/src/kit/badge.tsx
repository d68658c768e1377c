import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export const badgeVariants = cva("inline-flex items-center gap-1 rounded-sm border bg-clip-padding font-medium leading-none whitespace-nowrap", {
  variants: {
    variant: {
      default: "bg-panel-raised text-fg-muted border-border",
      accent: "bg-accent-muted text-accent border-accent/20",
      ok: "bg-ok/12 text-ok border-ok/20",
      warn: "bg-warn/12 text-warn border-warn/20",
      danger: "bg-danger/12 text-danger border-danger/20",
    },
    size: {
      sm: "px-1.5 py-0.5 text-[10px]",
      md: "px-2 py-0.5 text-xs",
    },
    mono: { true: "font-mono", false: "" },
  },
  defaultVariants: { variant: "default", size: "md", mono: false },
});

export interface BadgeProps extends Omit<ComponentProps<"span">, "ref">, VariantProps<typeof badgeVariants> {}

export function Badge({ className, variant, size, mono, ...props }: BadgeProps) {
  return <span className={cn(badgeVariants({ variant, size, mono }), className)} {...props} />;
}
