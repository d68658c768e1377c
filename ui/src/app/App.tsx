import * as Tooltip from "@radix-ui/react-tooltip";
import { useCallback, useEffect, useState } from "react";
import { RemoveScrollBar } from "react-remove-scroll-bar";
import { getBackend } from "../backend/getBackend";
import { useImportedThemes } from "../highlight/useImportedThemes";
import { SettingsScreen } from "../settings/SettingsScreen";
import { useRepoStore } from "../stores/repoStore";
import { useSettingsStore } from "../stores/settingsStore";
import { listenForOpenDiff, shellActions } from "../stores/shellActions";
import { sourceActions } from "../stores/sourceActions";
import { useUpdaterStore } from "../stores/updaterStore";
import { ThemeProvider } from "../theme/ThemeProvider";
import { OnboardingScreen } from "../welcome/OnboardingScreen";
import { WelcomeScreen } from "../welcome/WelcomeScreen";
import { Measured } from "./benchProbe";
import { FeatureFlagsDialog } from "./FeatureFlagsDialog";
import { initialScreen, isFlagsShortcut, screenAfterSettings, whenIdle, type Screen } from "./screens";
import { TitleBar } from "./TitleBar";
import { useKeys } from "../keys/shortcuts";
import { Button } from "../kit/button";
import { DrawBoundary } from "../kit/draw-boundary";
import { ReviewWorkspace } from "../workspace/ReviewWorkspace";

export function App() {
  const themeId = useSettingsStore((s) => s.themeId);
  const setThemeId = useSettingsStore((s) => s.setThemeId);
  const extraThemes = useImportedThemes();
  const [screen, setScreen] = useState<Screen>(() => initialScreen(useRepoStore.getState().repo !== null, useSettingsStore.getState().onboardingComplete));
  const [flagsOpen, setFlagsOpen] = useState(false);

  useEffect(() => listenForOpenDiff(getBackend, (api, request) => void shellActions.answerOpenDiff(api, request, () => setScreen("review"))), []);
  useEffect(() => whenIdle(() => void useUpdaterStore.getState().checkOnLaunch()), []);
  useFlagsShortcut(flagsOpen, setFlagsOpen);

  const openSettings = useCallback(() => setScreen("settings"), []);
  const onOnboarded = useCallback(() => setScreen("welcome"), []);
  const onOpened = useCallback(() => setScreen("review"), []);
  const onSwitchRepository = useCallback(() => {
    sourceActions.closeReview();
    setScreen("welcome");
  }, []);
  const onSettingsBack = useCallback(() => setScreen(screenAfterSettings(useRepoStore.getState().repo !== null)), []);

  return (
    <ThemeProvider themeId={themeId} onThemeChange={setThemeId} extraThemes={extraThemes}>
      <Tooltip.Provider delayDuration={400}>
        {/* Every modal layer's scroll lock puts one style sheet in the page
            while any lock is held, and takes it out with the last. WebKit
            rebuilds all the page's rules for a sheet taken out and keeps
            3-5 MB of each rebuild for good: each dialog or list opened and
            closed grew the web process by that much. Held here, the sheet
            stays for the page's life; the page itself never scrolls. */}
        <RemoveScrollBar />
        <div className="flex h-screen flex-col bg-bg text-fg" data-screen={screen}>
          <TitleBar />
          <div className="relative flex min-h-0 flex-1 flex-col">
            {/* A throw anywhere in a screen (its header, tree, palette) leaves the title bar and a way on. */}
            <DrawBoundary message="Something went wrong drawing this screen." resetKey={screen} actions={screenFailureActions(onSwitchRepository)}>
              {screen === "onboarding" && <OnboardingScreen onComplete={onOnboarded} />}
              {screen === "welcome" && <WelcomeScreen onOpened={onOpened} onOpenSettings={openSettings} />}
              {screen === "review" && (
                <Measured id="workspace">
                  <ReviewWorkspace onOpenSettings={openSettings} onSwitchRepo={onSwitchRepository} />
                </Measured>
              )}
              {screen === "settings" && <SettingsScreen onBack={onSettingsBack} />}
            </DrawBoundary>
          </div>
          <FeatureFlagsDialog open={flagsOpen} onOpenChange={setFlagsOpen} />
        </div>
      </Tooltip.Provider>
    </ThemeProvider>
  );
}

/** A screen that failed to draw: draw it again, or go back to the repositories (closing the review). */
function screenFailureActions(toRepositories: () => void) {
  return (retry: () => void) => (
    <>
      <Button size="sm" variant="secondary" onClick={retry}>
        Try again
      </Button>
      <Button
        size="sm"
        variant="primary"
        onClick={() => {
          toRepositories();
          retry();
        }}
      >
        Back to repositories
      </Button>
    </>
  );
}

/** Alt+Meta+F toggles the feature-flags dialog; while it is open, Escape closes it before anyone else sees it. */
function useFlagsShortcut(open: boolean, setOpen: (open: boolean) => void) {
  useKeys("app", (event) => {
    if (!isFlagsShortcut(event)) return false;
    setOpen(!open);
    return true;
  });
  useKeys(
    "overlay",
    (event) => {
      if (event.key !== "Escape") return false;
      setOpen(false);
      return true;
    },
    open,
  );
}
