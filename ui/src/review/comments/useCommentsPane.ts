// The comments pane's part in the review screen: opening a composer closes
// it, so cancelling the composer does not bring the pane back.
import { useState } from "react";

export function useCommentsPane(setOpen: (open: boolean) => void, composerOpen: boolean) {
  const [wasComposing, setWasComposing] = useState(composerOpen);
  if (wasComposing !== composerOpen) {
    setWasComposing(composerOpen);
    if (composerOpen) setOpen(false);
  }
}
