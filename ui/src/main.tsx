import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { collectWhenIdle } from "./app/idleCollection";
import { shortcuts } from "./keys/shortcuts";
import { storedThemeId } from "./stores/settings";
import { applyTheme, findBuiltinTheme } from "./theme/themes";
import "./styles.css";

// Paint the saved theme before the first render so nothing flashes.
applyTheme(findBuiltinTheme(storedThemeId()));

// Before anything renders, so the app's shortcut layer hears each key first.
shortcuts.install(window);

// Only the desktop program's page has the call, defined before any script runs.
if (window.__TAVRO_COLLECT__) collectWhenIdle(window, () => window.__TAVRO_COLLECT__?.());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
