import * as Tooltip from "@radix-ui/react-tooltip";
import { useState } from "react";
import { useImportedThemes } from "../highlight/useImportedThemes";
import { useRepoStore } from "../stores/repoStore";
import { useSettingsStore } from "../stores/settingsStore";
import { SettingsScreen } from "../settings/SettingsScreen";
import { ThemeProvider } from "../theme/ThemeProvider";
import { RepoHome } from "./RepoHome";
import { TopBar } from "./TopBar";
import { sourceActions } from "../stores/sourceActions";
import { ReviewWorkspace } from "../workspace/ReviewWorkspace";

export function App() {
  const themeId = useSettingsStore((s) => s.themeId);
  const setThemeId = useSettingsStore((s) => s.setThemeId);
  const extraThemes = useImportedThemes();
  const repo = useRepoStore((s) => s.repo);
  const [settingsOpen, setSettingsOpen] = useState(false);
  return (
    <ThemeProvider themeId={themeId} onThemeChange={setThemeId} extraThemes={extraThemes}>
      <Tooltip.Provider delayDuration={400}>
        <div className="flex h-screen flex-col bg-bg text-fg">
          {settingsOpen ? (
            <SettingsScreen onBack={() => setSettingsOpen(false)} />
          ) : repo ? (
            <ReviewWorkspace onOpenSettings={() => setSettingsOpen(true)} onSwitchRepo={sourceActions.closeReview} />
          ) : (
            <>
              <TopBar />
              <RepoHome />
            </>
          )}
        </div>
      </Tooltip.Provider>
    </ThemeProvider>
  );
}
