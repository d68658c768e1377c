import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class names; of two conflicting utilities the later wins, so callers can override defaults. */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

export { cn as mergeClasses };
