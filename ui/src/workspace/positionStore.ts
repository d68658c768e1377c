// The review workspace's position, in a store of its own so that a cursor
// move redraws the rows and the status bar, not the screen.
import { create } from "zustand";
import { initialPosition, type PositionState } from "./position";

export const usePositionStore = create<PositionState>(() => initialPosition);

/** Leaving the workspace forgets the position, drafts included. */
export const resetPosition = () => usePositionStore.setState(initialPosition, true);
