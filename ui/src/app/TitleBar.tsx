/** The black bar over every screen; pressing it drags the window, a double click maximises it. */
export function TitleBar() {
  return (
    <div data-tavro-drag-region className="flex h-[30px] shrink-0 items-center justify-center bg-black" data-testid="title-bar">
      <span className="pointer-events-none text-xs font-semibold text-white/80">Tavro</span>
    </div>
  );
}
