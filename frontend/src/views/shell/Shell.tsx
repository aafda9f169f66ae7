// The window's frame: the navigation rail, the current view, and the native events that move
// between views (deep links, the tray's settings entry, outside clients opening a repository).
import { lazy, Suspense, useEffect, useState } from 'react';
import { analyticsApi } from '../../api/commands';
import type { ClosedTab } from '../../api/types';
import { Button } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { errorText, splitPath } from '../../lib/format';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';
import { useApp } from '../../state/app';
import { useRepos } from '../../state/repos';
import { replayFirstScreenClick } from '../../state/firstScreen';
import RepoListView from '../repos/RepoListView';
import { usePipelineWatch } from '../forge/usePipelineWatch';
import { parseDeepLink } from './deepLinks';
import { useRepoHotkeys } from '../repos/HotkeySlots';
import type { RepoTab } from '../repo/RepoView';
import { QuickSwitch } from './QuickSwitch';
import { ShellLoading } from './ShellLoading';
import { ViewBoundary } from '../../components/ViewBoundary';
import ApprovalPrompt from '../bridge/ApprovalPrompt';
import { useStaffConsoleVisible } from '../staff/staffVisibility';
import './shell.css';

// The repository view carries the code editor; it loads when first opened so the list paints first.
const RepoView = lazy(() => import('../repo/RepoView'));
const SettingsView = lazy(() => import('../settings/SettingsView'));
const InboxView = lazy(() => import('../inbox/InboxView'));
const ActivityView = lazy(() => import('../activity/ActivityView'));
const AutomateView = lazy(() => import('../automate/AutomateView'));
const ToolboxView = lazy(() => import('../toolbox/ToolboxView'));
const SecurityView = lazy(() => import('../security/SecurityView'));
const AnalyticsView = lazy(() => import('../analytics/AnalyticsView'));
const AddonsView = lazy(() => import('../addons/AddonsView'));
const StaffConsoleView = lazy(() => import('../staff/StaffConsoleView'));
// Only a first start shows the setup wizard, which carries the settings' forms.
const FirstRunScreen = lazy(() => import('../onboarding/SetupWizard').then((m) => ({ default: m.FirstRunScreen })));

// How the add-on host started, when the user should know: an empty fallback folder in use, or a
// damaged registry set aside. The notices arose before the window; the native side holds them
// until the page listens.
function useAddonNotices(): [string[], (message: string) => void] {
  const [notices, setNotices] = useState<string[]>([]);
  useNativeEvent<{ message?: unknown }>('addons::startup-notice', (notice) => {
    const message = notice && typeof notice.message === 'string' ? notice.message : '';
    if (message) setNotices((shown) => (shown.includes(message) ? shown : [...shown, message]));
  });
  return [notices, (message) => setNotices((shown) => shown.filter((m) => m !== message))];
}

export default function Shell() {
  const { config, route, navigate, configError, lastRepo } = useApp();
  const [notice, setNotice] = useState<string | null>(null);
  const [addonNotices, dismissAddonNotice] = useAddonNotices();
  const { store, repos } = useRepos();
  // CI notices for every known repository come from the native side as the watch is synced.
  usePipelineWatch(repos ? repos.map((r) => r.path) : null);

  // Work done in a repository changes its row: read it again when the list shows.
  useEffect(() => {
    if (route.view === 'repos' && lastRepo) store.refresh([lastRepo]);
  }, [route.view, lastRepo, store]);

  const openRepo = (path: string, tab?: string) => navigate({ view: 'repo', path, tab });

  // Closed repository views, newest first, kept by the native side across restarts.
  const [closed, setClosed] = useState<ClosedTab[]>([]);
  const [quickSwitch, setQuickSwitch] = useState(false);
  const readClosed = () =>
    analyticsApi.closedTabList().then(
      (list) => setClosed(list),
      () => undefined,
    );
  useEffect(() => void readClosed(), []);
  // A click on the first screen painted before the application was ready takes effect now.
  useEffect(() => replayFirstScreenClick(document.querySelector('.shell')), []);
  const closeRepo = async (path: string, tab: string) => {
    navigate({ view: 'repos' });
    try {
      await analyticsApi.closedTabPush(path, tab);
    } catch (e) {
      setNotice(`The closed tab could not be remembered: ${errorText(e)}`);
    }
    void readClosed();
  };
  const reopen = async () => {
    try {
      const last = await analyticsApi.closedTabPop();
      if (last) openRepo(last.repo, last.tab);
      else setNotice('No closed tab to reopen.');
    } catch (e) {
      setNotice(`The closed tab could not be reopened: ${errorText(e)}`);
    }
    void readClosed();
  };
  useShortcut(shortcuts.reopenTab, () => void reopen());
  const switchRepo = route.view === 'repo' ? route.path : lastRepo;
  useShortcut(shortcuts.quickSwitch, () => {
    if (switchRepo) setQuickSwitch(true);
    else setNotice('Open a repository first, then switch its branch with the quick switcher.');
  });

  // Alt+1 … Alt+9 open the repository assigned to that slot.
  useRepoHotkeys(openRepo, setNotice);

  useNativeEvent<string>('qvx://deep-link', (url) => {
    recordDeepLink(url);
    const action = parseDeepLink(String(url));
    if (action.kind === 'open-repo') openRepo(action.path);
    else if (action.kind === 'settings') navigate({ view: 'settings' });
    else setNotice(`Link received: ${action.url}`);
  });
  useNativeEvent('tray::open-settings', () => navigate({ view: 'settings' }));
  // The previous run left the crash marker: say so once, instead of clearing it without a word.
  const [lastCrash, setLastCrash] = useState<LastCrash | null>(null);
  useNativeEvent<{ reported?: boolean; telemetry_enabled?: boolean | null }>('app::last_run_crashed', (p) =>
    setLastCrash({ reported: !!p?.reported, telemetryEnabled: typeof p?.telemetry_enabled === 'boolean' ? p.telemetry_enabled : null }),
  );
  // An AI request went ahead past a warning limit of the spending budget.
  const [budgetWarning, setBudgetWarning] = useState<string | null>(null);
  useNativeEvent<{ reason?: string }>('ai::budget-warning', (w) => {
    if (w && typeof w.reason === 'string' && w.reason) setBudgetWarning(w.reason);
  });
  // The window went to the tray and no desktop notification could say so: it says it here, where
  // the user finds it when it is back.
  const [hiddenNote, setHiddenNote] = useState<{ title: string; body: string } | null>(null);
  useNativeEvent<{ title?: unknown; body?: unknown }>('window::hidden_to_tray', (p) => {
    if (p && typeof p.title === 'string' && typeof p.body === 'string') setHiddenNote({ title: p.title, body: p.body });
  });
  useNativeEvent<{ path?: string }>('mcp::open_repo', (p) => {
    if (p && typeof p.path === 'string' && p.path) openRepo(p.path);
  });

  const staffVisible = useStaffConsoleVisible();
  const current = route.view;
  // The first start is a screen of its own; the views come once it is finished or skipped (what
  // arrived meanwhile, such as the crash notice, shows then).
  if (config && !config.first_run_dismissed) {
    return (
      <div className="shell">
        <ViewBoundary name="setup">
          <Suspense fallback={<ShellLoading />}>
            <FirstRunScreen />
          </Suspense>
        </ViewBoundary>
        <ApprovalPrompt />
      </div>
    );
  }
  return (
    <div className="shell">
      <nav className="shell-nav" aria-label="Main">
        <div className="shell-brand">
          <img src="/icon.svg" alt="" width={28} height={28} />
          <span>Quillmoor</span>
        </div>
        <NavButton active={current === 'repos'} onClick={() => navigate({ view: 'repos' })} id="nav-repos">
          Repositories
        </NavButton>
        {lastRepo && (
          <NavButton active={current === 'repo'} onClick={() => openRepo(lastRepo)} id="nav-repo" title={lastRepo}>
            {splitPath(lastRepo).base}
          </NavButton>
        )}
        {closed.length > 0 && (
          <NavButton
            active={false}
            onClick={() => void reopen()}
            id="nav-reopen"
            title={withKey(`Reopen ${splitPath(closed[0].repo).base} (${closed[0].tab})`, shortcuts.reopenTab)}
          >
            Reopen closed tab
          </NavButton>
        )}
        <NavButton active={current === 'inbox'} onClick={() => navigate({ view: 'inbox' })} id="nav-inbox">
          Inbox
        </NavButton>
        <NavButton active={current === 'activity'} onClick={() => navigate({ view: 'activity' })} id="nav-activity">
          Activity
        </NavButton>
        <NavButton active={current === 'automate'} onClick={() => navigate({ view: 'automate' })} id="nav-automate">
          Automate
        </NavButton>
        <NavButton active={current === 'toolbox'} onClick={() => navigate({ view: 'toolbox' })} id="nav-toolbox">
          Toolbox
        </NavButton>
        <NavButton active={current === 'security'} onClick={() => navigate({ view: 'security' })} id="nav-security">
          Security
        </NavButton>
        <NavButton active={current === 'analytics'} onClick={() => navigate({ view: 'analytics' })} id="nav-analytics">
          Team analytics
        </NavButton>
        <NavButton active={current === 'addons'} onClick={() => navigate({ view: 'addons' })} id="nav-addons">
          Add-ons
        </NavButton>
        {(staffVisible || current === 'staff') && (
          <NavButton active={current === 'staff'} onClick={() => navigate({ view: 'staff' })} id="nav-staff">
            Staff console
          </NavButton>
        )}
        <div className="shell-nav-spacer" />
        <NavButton active={current === 'settings'} onClick={() => navigate({ view: 'settings' })} id="nav-settings">
          Settings
        </NavButton>
      </nav>
      <main className="shell-main">
        {configError && (
          <div className="shell-banner shell-banner-error" role="alert">
            The settings could not be read: {configError}
          </div>
        )}
        {addonNotices.map((message, i) => (
          <div key={message} className="shell-banner shell-banner-error" role="alert" id={`addon-notice-${i}`}>
            <span>Add-ons: {message}</span>
            <Button small variant="ghost" onClick={() => dismissAddonNotice(message)}>
              Dismiss
            </Button>
          </div>
        ))}
        {notice && (
          <div className="shell-banner" role="status" id="deep-link-notice">
            <span>{notice}</span>
            <Button small variant="ghost" onClick={() => setNotice(null)}>
              Dismiss
            </Button>
          </div>
        )}
        {lastCrash && (
          <div className="shell-banner" role="alert" id="last-run-crashed">
            <span>{lastCrashText(lastCrash)}</span>
            <span>
              {lastCrash.telemetryEnabled === false && (
                <Button
                  small
                  variant="ghost"
                  onClick={() => {
                    setLastCrash(null);
                    navigate({ view: 'settings', section: 'general' });
                  }}
                >
                  Usage statistics
                </Button>
              )}
              <Button small variant="ghost" onClick={() => setLastCrash(null)}>
                Dismiss
              </Button>
            </span>
          </div>
        )}
        <ApprovalPrompt />
        {hiddenNote && (
          <div className="shell-banner" role="status" id="window-hidden-note">
            <span>
              <strong>{hiddenNote.title}.</strong> {hiddenNote.body}
            </span>
            <Button small variant="ghost" onClick={() => setHiddenNote(null)}>
              Dismiss
            </Button>
          </div>
        )}
        {budgetWarning && (
          <div className="shell-banner" role="status" id="ai-budget-warning">
            <span>AI spending: {budgetWarning}</span>
            <span>
              <Button
                small
                variant="ghost"
                onClick={() => {
                  setBudgetWarning(null);
                  navigate({ view: 'settings', section: 'ai/limits' });
                }}
              >
                Spending limits
              </Button>
              <Button small variant="ghost" onClick={() => setBudgetWarning(null)}>
                Dismiss
              </Button>
            </span>
          </div>
        )}
        <div className={`shell-view${current === 'repos' ? '' : ' shell-hidden'}`}>
          {/* Kept mounted so the list keeps its scroll position and statuses. */}
          <ViewBoundary name="Repositories">
            <RepoListView onOpen={openRepo} />
          </ViewBoundary>
        </div>
        <Suspense fallback={<ShellLoading />}>
          {route.view === 'repo' && (
            <div className="shell-view">
              {/* Another repository or place in it is a fresh view, a failed one included. */}
              <ViewBoundary name="repository" key={`${route.path}\n${route.tab ?? ''}\n${route.at ? `${route.at.file}:${route.at.line}` : ''}`}>
                <RepoView
                  repoPath={route.path}
                  initialTab={route.tab as RepoTab | undefined}
                  initialFileAt={route.at}
                  onClose={(tab) => void closeRepo(route.path, tab)}
                />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'inbox' && (
            <div className="shell-view">
              <ViewBoundary name="Inbox">
                <InboxView onOpenSettings={() => navigate({ view: 'settings', section: 'accounts' })} />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'activity' && (
            <div className="shell-view">
              <ViewBoundary name="Activity">
                <ActivityView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'automate' && (
            <div className="shell-view">
              <ViewBoundary name="Automate">
                <AutomateView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'toolbox' && (
            <div className="shell-view">
              <ViewBoundary name="Toolbox">
                <ToolboxView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'security' && (
            <div className="shell-view">
              <ViewBoundary name="Security">
                <SecurityView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'analytics' && (
            <div className="shell-view">
              <ViewBoundary name="Team analytics">
                <AnalyticsView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'addons' && (
            <div className="shell-view">
              <ViewBoundary name="Add-ons">
                <AddonsView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'staff' && (
            <div className="shell-view">
              <ViewBoundary name="Staff console">
                <StaffConsoleView />
              </ViewBoundary>
            </div>
          )}
          {route.view === 'settings' && (
            <div className="shell-view">
              <ViewBoundary name="Settings">
                <SettingsView section={route.section} />
              </ViewBoundary>
            </div>
          )}
        </Suspense>
        {quickSwitch && switchRepo && (
          <QuickSwitch repo={switchRepo} onClose={() => setQuickSwitch(false)} onOpen={(path, tab) => openRepo(path, tab)} />
        )}
      </main>
    </div>
  );
}

function NavButton({
  active,
  onClick,
  children,
  id,
  title,
}: {
  active: boolean;
  onClick: () => void;
  children: React.ReactNode;
  id: string;
  title?: string;
}) {
  return (
    <button
      type="button"
      id={id}
      className={`shell-nav-item${active ? ' shell-nav-active' : ''}`}
      aria-current={active ? 'page' : undefined}
      onClick={onClick}
      title={title}
    >
      {children}
    </button>
  );
}

/** What the native side said of the crash report: whether it went out, and the usage-statistics
 * switch it read (null when the settings could not be read). */
export interface LastCrash {
  reported: boolean;
  telemetryEnabled: boolean | null;
}

/** What the crash marker of the previous run means, and what became of its report. */
export function lastCrashText({ reported, telemetryEnabled }: LastCrash): string {
  const report = reported
    ? 'A crash report was sent.'
    : telemetryEnabled === false
      ? 'No report was sent: anonymous usage statistics are off in Settings › General.'
      : telemetryEnabled === true
        ? 'Anonymous usage statistics are on, but the crash report could not be delivered.'
        : 'No report was sent: the settings could not be read.';
  return (
    'Quillmoor ended unexpectedly the last time it ran: it stopped on a fatal error and left its crash marker. ' +
    'Work that was saved or committed is kept; check the changes you were making. ' +
    report
  );
}

// Links that arrived, for the automated window test (see main.tsx).
function recordDeepLink(url: string) {
  const hooks = (window as unknown as { __qm?: { deepLinks: string[] } }).__qm;
  hooks?.deepLinks.push(String(url));
}
