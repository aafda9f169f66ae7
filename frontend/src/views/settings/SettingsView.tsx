// Settings: where to look for repositories, the theme, forge hosts and their tokens, this device's
// account sign-in, performance (offline mode and its queue, low power, bandwidth, fetch depth, gc
// schedule), repository maintenance under Advanced, AI providers and limits, backups, the desk,
// snippets, workspace sharing, the team integrations, and —
// when this build has them — workspaces, notifications and recent actions.
import { useState } from 'react';
import { TabPanel, Tabs, type TabDef } from '../../components/ui';
import { useApp } from '../../state/app';
import { AccessibilitySection } from './AccessibilitySection';
import { AccountSection } from './AccountSection';
import { AiSection } from './AiSection';
import { AppearanceSection } from './AppearanceSection';
import { BackgroundFetchSection } from './BackgroundFetchSection';
import { BackupsSection } from './BackupsSection';
import { FoldersSection } from './FoldersSection';
import { GeneralSection } from './GeneralSection';
import { ForgeHostsSection } from './ForgeHostsSection';
import { ForgeAccountsSection } from './ForgeAccountsSection';
import { NotificationsSection, RecentActionsSection } from './ActivitySections';
import { AdvancedSection } from './advanced/AdvancedSection';
import { PerformanceSection } from './advanced/PerformanceSection';
import { OnboardingSection } from './OnboardingSection';
import { NetworkSection } from './NetworkSection';
import { WorkspacesSection } from './WorkspacesSection';
import { BackupPoliciesSection } from './BackupPoliciesSection';
import { SnapshotsSection } from './SnapshotsSection';
import { DeskSection } from './DeskSection';
import { SnippetsSection } from './SnippetsSection';
import { SharedWorkspaceSection } from './SharedWorkspaceSection';
import IntegrationsPage from '../integrations/IntegrationsPage';
import './settings.css';
import './backup.css';
import { useOnChange } from '../../lib/useOnChange';

export default function SettingsView({ section }: { section?: string }) {
  const { caps } = useApp();
  const tabs: TabDef[] = [
    { id: 'folders', label: 'Folders' },
    { id: 'general', label: 'General' },
    { id: 'appearance', label: 'Appearance' },
    { id: 'forges', label: 'Forge hosts' },
    { id: 'accounts', label: 'Forge accounts' },
    { id: 'account', label: 'Account' },
    { id: 'network', label: 'Network' },
    { id: 'performance', label: 'Performance' },
    { id: 'advanced', label: 'Advanced' },
    { id: 'ai', label: 'AI' },
    { id: 'backups', label: 'Backups' },
    { id: 'backup-policies', label: 'Backup policies' },
    { id: 'snapshots', label: 'Snapshots' },
    { id: 'desk', label: 'Desk' },
    { id: 'snippets', label: 'Snippets' },
    { id: 'shared-workspace', label: 'Shared workspace' },
    { id: 'integrations', label: 'Integrations' },
    { id: 'accessibility', label: 'Accessibility' },
    { id: 'onboarding', label: 'Onboarding' },
    ...(caps.workspaces ? [{ id: 'workspaces', label: 'Workspaces' }] : []),
    ...(caps.notifications ? [{ id: 'notifications', label: 'Notifications' }] : []),
    ...(caps.recentActions ? [{ id: 'recent', label: 'Recent actions' }] : []),
  ];
  // A section may name a part of itself after a slash ("ai/limits").
  const [asked, part] = (section ?? 'folders').split('/');
  // Offline mode lives under Performance; older links name it on its own.
  const top = asked === 'offline' ? 'performance' : asked;
  // A section of a family not probed yet shows once the probe says it is there.
  const [active, setActive] = useState(top);
  useOnChange(`${top}/${part}`, () => setActive(top));
  const shown = tabs.some((t) => t.id === active) ? active : 'folders';

  return (
    <section className="settings-view" aria-labelledby="settings-title">
      <header className="settings-header">
        <h1 id="settings-title" className="view-title">
          Settings
        </h1>
      </header>
      <Tabs tabs={tabs} active={shown} onChange={setActive} label="Settings sections" idPrefix="settings" />
      <TabPanel idPrefix="settings" id={shown}>
        <div className="settings-body">
          {shown === 'folders' && (
            <>
              <FoldersSection />
              <BackgroundFetchSection />
            </>
          )}
          {shown === 'general' && <GeneralSection />}
          {shown === 'appearance' && <AppearanceSection />}
          {shown === 'forges' && <ForgeHostsSection />}
          {shown === 'accounts' && <ForgeAccountsSection />}
          {shown === 'account' && <AccountSection />}
          {shown === 'network' && <NetworkSection />}
          {shown === 'performance' && <PerformanceSection />}
          {shown === 'advanced' && <AdvancedSection />}
          {shown === 'ai' && <AiSection part={part} />}
          {shown === 'backups' && <BackupsSection />}
          {shown === 'backup-policies' && <BackupPoliciesSection />}
          {shown === 'snapshots' && <SnapshotsSection />}
          {shown === 'desk' && <DeskSection />}
          {shown === 'snippets' && <SnippetsSection />}
          {shown === 'shared-workspace' && <SharedWorkspaceSection />}
          {shown === 'integrations' && <IntegrationsPage part={part} />}
          {shown === 'accessibility' && <AccessibilitySection />}
          {shown === 'onboarding' && <OnboardingSection />}
          {shown === 'workspaces' && <WorkspacesSection />}
          {shown === 'notifications' && <NotificationsSection />}
          {shown === 'recent' && <RecentActionsSection />}
        </div>
      </TabPanel>
    </section>
  );
}
