import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { offerBenchStats } from "./app/benchProbe";
import { collectWhenIdle } from "./app/idleCollection";
import { highlightCacheSizes } from "./highlight/highlighter";
import { shortcuts } from "./keys/shortcuts";
import { useDiffStore } from "./stores/diffStore";
import { storedThemeId } from "./stores/settings";
import { applyTheme, findBuiltinTheme } from "./theme/themes";
import "./styles.css";

// Paint the saved theme before the first render so nothing flashes.
applyTheme(findBuiltinTheme(storedThemeId()));

// Before anything renders, so the app's shortcut layer hears each key first.
shortcuts.install(window);

// Only the desktop program's page has the call, defined before any script runs.
if (window.__TAVRO_COLLECT__) {
  const idle = collectWhenIdle(window, () => window.__TAVRO_COLLECT__?.());
  // A new diff leaves the one it replaced as garbage, with or without input.
  useDiffStore.subscribe((state, before) => {
    if (state.diff !== before.diff) idle.activity();
  });
}

offerBenchStats(() => ({ highlight: highlightCacheSizes() }));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
