// Application-wide state: the configuration, which optional command families this build
// answers, the user's workspaces and the current view. Views read it through useApp().
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { accessApi, themesApi } from '../api/access';
import { api } from '../api/commands';
import { noCapabilities, probeCapabilities, type Capabilities } from '../api/capabilities';
import type { AppConfig, Workspace } from '../api/types';
import { applyA11yPrefs, applyFeedbackPrefs, trackKeyboardUse } from '../lib/a11y';
import { applyCustomTheme } from '../lib/customTheme';
import { errorText } from '../lib/format';
import { applyTextSize, textSize } from '../lib/textSize';
import { takeFirstAnswer } from './firstAnswers';
import { createStatePublisher, watchBatches } from './publish';

export type Route =
  | { view: 'repos' }
  | { view: 'repo'; path: string; tab?: string; at?: { file: string; line: number } }
  | { view: 'settings'; section?: string }
  | { view: 'inbox' }
  | { view: 'activity' }
  | { view: 'automate' }
  | { view: 'toolbox' }
  | { view: 'security' }
  | { view: 'analytics' }
  | { view: 'addons' }
  | { view: 'staff' };

/** The built-in workspace that holds everything; it is not a group of its own in the list. */
export const DEFAULT_WORKSPACE = 'default';

export interface AppState {
  config: AppConfig | null;
  configError: string | null;
  reloadConfig: () => Promise<void>;
  /** Saves the whole configuration and keeps the saved one; rejects with the failure text. */
  saveConfig: (next: AppConfig) => Promise<void>;
  setConfig: (next: AppConfig) => void;
  caps: Capabilities;
  capsKnown: boolean;
  workspaces: Workspace[] | null;
  activeWorkspace: string | null;
  reloadWorkspaces: () => Promise<void>;
  route: Route;
  navigate: (route: Route) => void;
  /** The repository opened last (the one the window is working in), null before any. */
  lastRepo: string | null;
}

const AppContext = createContext<AppState | null>(null);

export function useApp(): AppState {
  const ctx = useContext(AppContext);
  if (!ctx) throw new Error('useApp outside AppProvider');
  return ctx;
}

/** The application state, or null where a view is shown outside the application (on its own). */
export function useOptionalApp(): AppState | null {
  return useContext(AppContext);
}

/** Applies the theme to the page; the entry page starts dark. */
export function applyTheme(theme: string | undefined): void {
  const root = document.documentElement;
  const light = theme === 'light';
  root.classList.toggle('dark', !light);
  root.classList.toggle('light', light);
}

/** The theme and the text size of the settings, applied to the page at start and on every change. */
function applyAppearance(config: AppConfig): void {
  applyTheme(config.theme);
  void applyTextSize(textSize(config));
}

export function AppProvider({ children, initialRoute }: { children: ReactNode; initialRoute?: Route }) {
  // The configuration asked before the first render, when it has arrived: the first render uses it.
  const [firstConfig] = useState(() => {
    const early = takeFirstAnswer('config') ?? null;
    if (early) applyAppearance(early);
    return early;
  });
  const [config, setConfigState] = useState<AppConfig | null>(firstConfig);
  // The settings as last read from or saved to the file: a save sends it along, so that only the
  // keys changed since are saved and a key another process saved meanwhile stays.
  const stored = useRef<AppConfig | null>(firstConfig);
  const [configError, setConfigError] = useState<string | null>(null);
  const [caps, setCaps] = useState<Capabilities>(noCapabilities);
  const [capsKnown, setCapsKnown] = useState(false);
  const [workspaces, setWorkspaces] = useState<Workspace[] | null>(null);
  const [activeWorkspace, setActiveWorkspace] = useState<string | null>(null);
  const [route, setRoute] = useState<Route>(initialRoute ?? { view: 'repos' });
  const [lastRepo, setLastRepo] = useState<string | null>(initialRoute?.view === 'repo' ? initialRoute.path : null);
  const navigate = useCallback((next: Route) => {
    setRoute(next);
    if (next.view === 'repo') setLastRepo(next.path);
  }, []);

  const setConfig = useCallback((next: AppConfig) => {
    setConfigState(next);
    applyAppearance(next);
  }, []);

  const reloadConfig = useCallback(async () => {
    try {
      const loaded = await api.loadConfig();
      stored.current = loaded;
      setConfig(loaded);
      setConfigError(null);
    } catch (e) {
      setConfigError(errorText(e));
    }
  }, [setConfig]);

  const saveConfig = useCallback(
    async (next: AppConfig) => {
      await api.saveConfig(next, stored.current);
      stored.current = next;
      setConfig(next);
    },
    [setConfig],
  );

  const reloadWorkspaces = useCallback(async () => {
    try {
      const store = await api.workspaceStore();
      setWorkspaces(store.workspaces);
      setActiveWorkspace(store.active_workspace_id);
    } catch {
      setWorkspaces(null);
    }
  }, []);

  // The accessibility preferences and layout direction apply from the start; without them (an
  // older native side) the page keeps its defaults.
  useEffect(() => trackKeyboardUse(), []);
  useEffect(() => {
    accessApi.prefs().then((p) => p && applyA11yPrefs(p), () => undefined);
    accessApi.feedback().then((p) => p && applyFeedbackPrefs(p), () => undefined);
    themesApi.list().then((s) => s && applyCustomTheme(s), () => undefined);
  }, []);

  useEffect(() => {
    if (!firstConfig) void reloadConfig();
    probeCapabilities().then((c) => {
      setCaps(c);
      setCapsKnown(true);
      if (c.workspaces) void reloadWorkspaces();
    });
  }, [firstConfig, reloadConfig, reloadWorkspaces]);

  // The bridge's clients learn which view is in front and what a batch is doing.
  const [publisher] = useState(createStatePublisher);
  useEffect(() => publisher.setRoute(route), [publisher, route]);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void watchBatches(publisher)
      .then((s) => (gone ? s() : (stop = s)))
      .catch(() => undefined);
    return () => {
      gone = true;
      stop?.();
      publisher.dispose();
    };
  }, [publisher]);

  const value = useMemo<AppState>(
    () => ({
      config,
      configError,
      reloadConfig,
      saveConfig,
      setConfig,
      caps,
      capsKnown,
      workspaces,
      activeWorkspace,
      reloadWorkspaces,
      route,
      navigate,
      lastRepo,
    }),
    [config, configError, reloadConfig, saveConfig, setConfig, caps, capsKnown, workspaces, activeWorkspace, reloadWorkspaces, route, navigate, lastRepo],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
