import * as Tooltip from "@radix-ui/react-tooltip";
import { useState } from "react";
import { useImportedThemes } from "../highlight/useImportedThemes";
import { useRepoStore } from "../stores/repoStore";
import { useSettingsStore } from "../stores/settingsStore";
import { SettingsScreen } from "../settings/SettingsScreen";
import { ThemeProvider } from "../theme/ThemeProvider";
import { RepoHome } from "./RepoHome";
import { ReviewScreen } from "./ReviewScreen";
import { TopBar } from "./TopBar";
import { useReviewBinding } from "./useReviewMarks";

export function App() {
  const themeId = useSettingsStore((s) => s.themeId);
  const setThemeId = useSettingsStore((s) => s.setThemeId);
  const extraThemes = useImportedThemes();
  const repo = useRepoStore((s) => s.repo);
  const [settingsOpen, setSettingsOpen] = useState(false);
  useReviewBinding();
  return (
    <ThemeProvider themeId={themeId} onThemeChange={setThemeId} extraThemes={extraThemes}>
      <Tooltip.Provider delayDuration={400}>
        <div className="flex h-screen flex-col bg-bg text-fg">
          {settingsOpen ? (
            <SettingsScreen onBack={() => setSettingsOpen(false)} />
          ) : repo ? (
            <ReviewScreen onOpenSettings={() => setSettingsOpen(true)} />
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
