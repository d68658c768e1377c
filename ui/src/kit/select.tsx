import * as Select from "@radix-ui/react-select";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { ChevronDown } from "lucide-react";
import { Check } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentProps, type KeyboardEvent, type ReactNode, type Ref } from "react";
import { cn } from "../lib/cn";
import { offsetShowing, TYPEAHEAD_RESET_MS, typeaheadKey, typeaheadMatch } from "./typeahead";

export function SelectTrigger({ className, children, ...props }: ComponentProps<typeof Select.Trigger>) {
  return (
    <Select.Trigger
      className={cn(
        "flex h-8 items-center justify-between gap-2 rounded-md border border-border bg-panel-raised px-2.5 text-sm text-fg outline-none hover:border-border-strong focus-visible:ring-2 focus-visible:ring-focus-ring data-[placeholder]:text-fg-faint",
        className,
      )}
      {...props}
    >
      {children}
      <Select.Icon asChild>
        <ChevronDown className="size-3.5 text-fg-faint" />
      </Select.Icon>
    </Select.Trigger>
  );
}

export function SelectContent({
  className,
  children,
  position = "popper",
  viewportRef,
  ...props
}: ComponentProps<typeof Select.Content> & { viewportRef?: Ref<HTMLDivElement> }) {
  return (
    <Select.Portal>
      <Select.Content
        position={position}
        className={cn(
          "tavro-pop relative z-50 max-h-72 min-w-32 overflow-hidden rounded-lg border border-border bg-panel-raised p-1 text-sm text-fg shadow-xl",
          position === "popper" && "data-[side=bottom]:translate-y-1 data-[side=top]:-translate-y-1",
          className,
        )}
        {...props}
      >
        <Select.Viewport ref={viewportRef} className={cn(position === "popper" && "w-full min-w-[var(--radix-select-trigger-width)]")}>
          {children}
        </Select.Viewport>
      </Select.Content>
    </Select.Portal>
  );
}

const ITEM =
  "relative flex w-full cursor-default items-center rounded-md py-1.5 pr-2 pl-8 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-45 data-[highlighted]:bg-accent-muted data-[highlighted]:text-fg";

export function SelectItem({ className, children, ...props }: ComponentProps<typeof Select.Item>) {
  return (
    <Select.Item className={cn(ITEM, className)} {...props}>
      <span className="absolute left-2 flex size-3.5 items-center justify-center">
        <Select.ItemIndicator>
          <Check className="size-3.5 text-accent" />
        </Select.ItemIndicator>
      </span>
      <Select.ItemText>{children}</Select.ItemText>
    </Select.Item>
  );
}

/** A row of a `VirtualSelect`: every option is one line this high. */
export const VIRTUAL_ROW_HEIGHT = 28;
/** Rows drawn beyond each edge of the list's viewport. */
const OVERSCAN = 8;
/** The list's viewport at its most (the content's max-h-72 less its frame), until it is measured. */
const LIST_HEIGHT = 278;

export interface SelectOption {
  value: string;
}

export interface VirtualSelectProps<T extends SelectOption> {
  value: string | null;
  onValueChange: (value: string) => void;
  /** Each option's value is also what type-ahead matches, at its start. */
  options: readonly T[];
  /** An option's one line inside its row. */
  renderOption: (option: T) => ReactNode;
  /** The trigger's own props. */
  triggerProps?: Omit<ComponentProps<typeof Select.Trigger>, "children">;
  /** The trigger's contents: a `Select.Value`. */
  children: ReactNode;
}

/** The search typed so far; it starts again a second after its last key. */
function useTypeahead() {
  const search = useRef("");
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return useMemo(
    () => ({
      searching: () => search.current !== "",
      type(key: string) {
        clearTimeout(timer.current);
        timer.current = setTimeout(() => (search.current = ""), TYPEAHEAD_RESET_MS);
        return (search.current += key);
      },
    }),
    [],
  );
}

/**
 * A select over many options, of which only the rows in and near the list's
 * viewport are drawn: opening it or picking costs the same for a thousand
 * options as for ten. The keys move through every option, not only the drawn
 * ones: the arrows, Home and End, and type-ahead, open or closed.
 */
export function VirtualSelect<T extends SelectOption>({ value, onValueChange, options, renderOption, triggerProps, children }: VirtualSelectProps<T>) {
  const [open, setOpen] = useState(false);
  const selected = value === null ? -1 : options.findIndex((o) => o.value === value);
  const search = useTypeahead();
  const texts = useMemo(() => options.map((o) => o.value), [options]);
  // Closed, the options are not drawn, so the trigger's own search finds none; this one reads them all.
  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    triggerProps?.onKeyDown?.(event);
    // Open, the list moves through the options; a letter still on the trigger picks nothing.
    if (open) {
      if (event.key.length === 1) event.preventDefault();
      return;
    }
    const key = typeaheadKey(event, search.searching());
    if (key === null) return;
    const at = typeaheadMatch(texts, search.type(key), selected);
    if (at >= 0 && at !== selected) onValueChange(options[at].value);
  };
  return (
    <Select.Root open={open} onOpenChange={setOpen} value={value ?? ""} onValueChange={onValueChange}>
      <SelectTrigger {...triggerProps} onKeyDown={onTriggerKeyDown}>
        {children}
      </SelectTrigger>
      {open && <VirtualContent options={options} texts={texts} selected={selected} renderOption={renderOption} />}
    </Select.Root>
  );
}

/** The rows `drawn` with `index` among them, in order. */
function withRow(drawn: number[], index: number): number[] {
  if (index < 0 || drawn.includes(index)) return drawn;
  return [...drawn, index].sort((a, b) => a - b);
}

interface VirtualContentProps<T extends SelectOption> {
  options: readonly T[];
  texts: readonly string[];
  selected: number;
  renderOption: (option: T) => ReactNode;
}

function VirtualContent<T extends SelectOption>({ options, texts, selected, renderOption }: VirtualContentProps<T>) {
  const [viewport, setViewport] = useState<HTMLDivElement | null>(null);
  // The chosen option opens in the middle of the list, drawn from the first frame, so the select can focus it.
  const opening = Math.max(0, selected * VIRTUAL_ROW_HEIGHT - (LIST_HEIGHT - VIRTUAL_ROW_HEIGHT) / 2);
  const rows = useVirtualizer({
    count: options.length,
    getScrollElement: () => viewport,
    estimateSize: () => VIRTUAL_ROW_HEIGHT,
    overscan: OVERSCAN,
    initialOffset: opening,
    initialRect: { width: 0, height: LIST_HEIGHT },
    // The chosen option's row stays drawn wherever the list is scrolled: were it
    // dropped, the select would take the focus from the row the keys went to.
    rangeExtractor: useCallback((range: Range) => withRow(defaultRangeExtractor(range), selected), [selected]),
  });
  const openingRef = useRef(opening);
  useLayoutEffect(() => {
    if (viewport) viewport.scrollTop = openingRef.current;
  }, [viewport]);

  // The option the keys move from: the focused one, kept while its row is scrolled away.
  const active = useRef(selected);
  // An option to focus once its row is drawn.
  const pending = useRef<number | null>(null);
  const rowAt = useCallback((index: number) => viewport?.querySelector<HTMLElement>(`[role="option"][data-index="${index}"]`) ?? null, [viewport]);
  useLayoutEffect(() => {
    if (pending.current === null) return;
    const row = rowAt(pending.current);
    if (!row) return;
    pending.current = null;
    row.focus({ preventScroll: true });
  });
  const search = useTypeahead();

  const moveTo = (index: number) => {
    if (!viewport) return;
    active.current = index;
    viewport.scrollTop = offsetShowing(index, VIRTUAL_ROW_HEIGHT, viewport.scrollTop, viewport.clientHeight);
    const row = rowAt(index);
    pending.current = row ? null : index;
    row?.focus({ preventScroll: true });
  };
  const targetOf = (event: KeyboardEvent): number | null => {
    const last = options.length - 1;
    switch (event.key) {
      case "ArrowDown":
        return Math.min(active.current + 1, last);
      case "ArrowUp":
        return Math.max(active.current - 1, 0);
      case "Home":
        return 0;
      case "End":
        return last;
    }
    const key = typeaheadKey(event, search.searching());
    return key === null ? null : typeaheadMatch(texts, search.type(key), active.current);
  };
  // Before the select's own handlers, which know only the drawn rows.
  const onKeyDownCapture = (event: KeyboardEvent) => {
    const to = targetOf(event);
    if (to === null) return;
    event.preventDefault();
    event.stopPropagation();
    if (to >= 0) moveTo(to);
  };

  // The longest option, laid out unseen, gives the list its width, as if every row were drawn.
  const widest = useMemo(() => options.reduce<T | undefined>((w, o) => (w === undefined || o.value.length > w.value.length ? o : w), undefined), [options]);
  return (
    <SelectContent viewportRef={setViewport} onKeyDownCapture={onKeyDownCapture}>
      <div className="relative w-full" style={{ height: rows.getTotalSize() }}>
        {rows.getVirtualItems().map((row) => (
          <SelectItem
            key={row.index}
            value={options[row.index].value}
            data-index={row.index}
            onFocus={() => (active.current = row.index)}
            className="absolute top-0 left-0"
            style={{ height: VIRTUAL_ROW_HEIGHT, transform: `translateY(${row.start}px)` }}
          >
            {renderOption(options[row.index])}
          </SelectItem>
        ))}
      </div>
      {widest && (
        <div aria-hidden className={cn(ITEM, "invisible h-0 overflow-hidden py-0")}>
          {renderOption(widest)}
        </div>
      )}
    </SelectContent>
  );
}
