// The security of the user's repositories in one place: the push-protection policy and the own
// rules of a repository, the team-wide push rules, the scans (secrets, compliance, dependencies,
// licences, vulnerabilities), the commit identity, signing and SSH keys, the audit trail, the
// settings tamper check, the backup check, the release cut and the commit timeline.
import { useEffect, useMemo, useState } from 'react';
import { securityApi } from '../../api/commands';
import type { PushProtectionView } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, TabPanel, Tabs, Toggle } from '../../components/ui';
import { fullDate, splitPath, tildePath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { useOptionalApp } from '../../state/app';
import { useRepos } from '../../state/repos';
import KeysTab from './KeysTab';
import OwnRules from './OwnRules';
import { BackupTab, ReleaseTab, TimelineTab } from './ReleaseTabs';
import ScansTab from './ScansTab';
import TeamRulesTab from './TeamRulesTab';
import { Figures, noRepo, useAction } from './shared';
import './security.css';

export type SecurityTab = 'policies' | 'team' | 'scans' | 'keys' | 'audit' | 'tamper' | 'backup' | 'release' | 'timeline';

const tabs: { id: SecurityTab; label: string }[] = [
  { id: 'policies', label: 'Policies' },
  { id: 'team', label: 'Team rules' },
  { id: 'scans', label: 'Scans' },
  { id: 'keys', label: 'Identity & keys' },
  { id: 'audit', label: 'Audit' },
  { id: 'tamper', label: 'Tamper check' },
  { id: 'backup', label: 'Backup check' },
  { id: 'release', label: 'Release cut' },
  { id: 'timeline', label: 'Timeline' },
];

export default function SecurityView({ initialTab = 'policies' }: { initialTab?: SecurityTab }) {
  const [tab, setTab] = useState<SecurityTab>(initialTab);
  const { repos } = useRepos();
  // The repository the window works in comes first, so a switch lands where the user means it.
  const lastRepo = useOptionalApp()?.lastRepo ?? null;
  const [repo, setRepo] = useState('');
  useEffect(() => {
    if (repo || !repos || repos.length === 0) return;
    setRepo(repos.find((r) => r.path === lastRepo)?.path ?? repos[0].path);
  }, [repos, repo, lastRepo]);
  return (
    <section className="security-view" aria-labelledby="security-title">
      <header className="security-header">
        <h1 id="security-title" className="view-title">
          Security
        </h1>
        <Field label="Repository">
          <select value={repo} onChange={(e) => setRepo(e.target.value)} aria-label="Repository">
            {(repos ?? []).length === 0 && <option value="">No repositories found</option>}
            {(repos ?? []).map((r) => (
              <option key={r.path} value={r.path} title={r.path}>
                {r.name}
                {r.path === lastRepo ? ' (open)' : ''}
              </option>
            ))}
          </select>
        </Field>
      </header>
      <Tabs tabs={tabs} active={tab} onChange={(id) => setTab(id as SecurityTab)} label="Security views" idPrefix="security" />
      <TabPanel idPrefix="security" id={tab}>
        <div className="security-body">
          {tab === 'policies' && <PoliciesTab repo={repo} />}
          {tab === 'team' && <TeamRulesTab />}
          {tab === 'scans' && <ScansTab repo={repo} />}
          {tab === 'keys' && <KeysTab repo={repo} />}
          {tab === 'audit' && <AuditTab />}
          {tab === 'tamper' && <TamperTab />}
          {tab === 'backup' && <BackupTab repo={repo} />}
          {tab === 'release' && <ReleaseTab repo={repo} />}
          {tab === 'timeline' && <TimelineTab repo={repo} />}
        </div>
      </TabPanel>
    </section>
  );
}

const switches: { key: keyof PushProtectionView; label: string }[] = [
  { key: 'confirm_before_push', label: 'Ask before every push' },
  { key: 'block_push_to_main', label: 'Refuse pushes to protected branches' },
  { key: 'force_push_requires_confirm', label: 'Ask before a force-push' },
  { key: 'block_force_push_to_protected', label: 'Refuse force-pushes to protected branches' },
  { key: 'scan_on_pre_commit', label: 'Scan outgoing changes for secrets' },
  { key: 'read_only', label: 'Read-only: refuse every push' },
  { key: 'require_signed_commits', label: 'Require signed commits' },
];

export function PoliciesTab({ repo }: { repo: string }) {
  const view = useAsync(() => securityApi.pushProtectionGet(repo), [repo], repo !== '');
  const set = useAsync(() => securityApi.policyLoad(), []);
  const save = useAction<PushProtectionView>();
  const { repos, home } = useRepos();
  if (!repo) return <EmptyState title="No repository">{noRepo}</EmptyState>;
  const repoName = repos?.find((r) => r.path === repo)?.name ?? splitPath(repo).base;
  const change = async (key: keyof PushProtectionView, value: boolean) => {
    if (!view.data) return;
    const next = await save.run(() => securityApi.pushProtectionSet(repo, { ...view.data!, [key]: value }));
    if (next) {
      view.set(next);
      void set.reload();
    }
  };
  return (
    <>
      <div className="security-section" aria-label="Push protection">
        <h2>
          Push protection for {repoName} {save.busy && <Spinner small label="Saving" />}
        </h2>
        <p className="security-muted security-applies">
          These switches apply to {repoName} only ({tildePath(repo, home)}). What applies to every repository is under All
          repositories below and in Team rules.
        </p>
        <ErrorText error={view.error} />
        {view.loading && !view.data && <Spinner label="Reading the policy" />}
        {view.data && (
          <div className="security-switches">
            {switches.map((s) => (
              <label key={s.key} style={{ display: 'contents' }}>
                <Toggle
                  checked={Boolean(view.data![s.key])}
                  onChange={(v) => void change(s.key, v)}
                  label={`${s.label} in ${repoName}`}
                  disabled={save.busy}
                />
                <span>{s.label}</span>
              </label>
            ))}
          </div>
        )}
        <ErrorText error={save.error} />
        {view.data && (
          <p className="security-muted">
            Protected branches here: {view.data.effective_protected_branches.join(', ') || 'none'}
            {view.data.global_block_force_push && ' · force-pushes to protected branches are refused everywhere'}
          </p>
        )}
      </div>
      <OwnRules
        key={repo}
        repo={repo}
        sharedBranches={set.data?.protected_branches}
        onSaved={(saved) => {
          set.set(saved);
          void view.reload();
        }}
      />
      <div className="security-section" aria-label="Policy set">
        <h2>All repositories</h2>
        <ErrorText error={set.error} />
        {set.data && (
          <Figures
            label="Policy set"
            items={[
              ['protected branches', set.data.protected_branches.length],
              ['vault idle lock (min)', set.data.idle_lock_minutes || 'off'],
              ['repositories with own rules', Object.keys(set.data.repo_policies).length],
            ]}
          />
        )}
      </div>
    </>
  );
}

export function TamperTab() {
  const dash = useAsync(() => securityApi.dashboard(), []);
  const check = useAction<unknown>();
  const recheck = () =>
    check.run(async () => {
      const t = await securityApi.tamperCheck();
      if (dash.data) dash.set({ ...dash.data, tamper: t });
      return t;
    });
  const t = dash.data?.tamper;
  return (
    <div className="security-section" aria-label="Settings tamper check">
      <h2>Settings tamper check</h2>
      <ErrorText error={dash.error} />
      {dash.loading && !dash.data && <Spinner label="Checking the settings" />}
      {dash.data && (
        <>
          <Figures
            label="Vault"
            items={[
              ['vault', dash.data.vault.locked ? 'locked' : 'unlocked'],
              ['idle lock (min)', dash.data.idle_lock_minutes || 'off'],
            ]}
          />
          {!t && <ErrorText error="The settings files could not be read, so they could not be checked." />}
          {t && !t.installed && (
            <p>
              <Badge>no baseline</Badge> No trusted state of the settings has been recorded, so changes cannot be told apart.
            </p>
          )}
          {t && t.installed && t.matches === true && (
            <p>
              <Badge tone="ok">unchanged</Badge> The settings match the recorded trusted state.
            </p>
          )}
          {t && t.installed && t.matches === false && (
            <p>
              <Badge tone="danger">changed</Badge> The settings differ from the recorded trusted state, or the vault is locked.
            </p>
          )}
          {t && (
            <p className="security-muted">
              Checked {fullDate(t.last_checked_ms / 1000)}: {t.files.length === 0 ? 'no settings file exists yet' : t.files.join(', ')}
            </p>
          )}
        </>
      )}
      <div className="security-tools">
        <Button small onClick={() => void recheck()} busy={check.busy}>
          Check again
        </Button>
      </div>
      <ErrorText error={check.error} />
    </div>
  );
}

export function AuditTab() {
  const dates = useAsync(() => securityApi.auditDates(), []);
  const [day, setDay] = useState('');
  useEffect(() => {
    if (!day && dates.data && dates.data.length > 0) setDay(dates.data[0]);
  }, [dates.data, day]);
  const entries = useAsync(() => securityApi.auditDay(day), [day], day !== '');
  const [dest, setDest] = useState('');
  const [replace, setReplace] = useState(false);
  const exported = useAction<number>();
  const counts = useMemo(() => Object.entries(entries.data?.outcome_counts ?? {}), [entries.data]);
  return (
    <div className="security-section" aria-label="Audit trail">
      <h2>Audit trail</h2>
      <ErrorText error={dates.error} />
      {dates.data && dates.data.length === 0 && (
        <EmptyState title="Nothing audited yet">
          <p>Refused pushes, policy changes, scans, key changes and backup checks are recorded here, one file a day.</p>
        </EmptyState>
      )}
      {dates.data && dates.data.length > 0 && (
        <div className="security-tools">
          <Field label="Day">
            <select value={day} onChange={(e) => setDay(e.target.value)}>
              {dates.data.map((d) => (
                <option key={d}>{d}</option>
              ))}
            </select>
          </Field>
          <Button small onClick={() => void entries.reload()} busy={entries.loading}>
            Refresh
          </Button>
        </div>
      )}
      <ErrorText error={entries.error} />
      {counts.length > 0 && <Figures label="Outcomes" items={counts.map(([k, v]) => [k, v])} />}
      {entries.data && entries.data.entries.length > 0 && (
        <table className="security-table" aria-label="Audit entries">
          <thead>
            <tr>
              <th>Time</th>
              <th>Kind</th>
              <th>Action</th>
              <th>Outcome</th>
              <th>Repository</th>
            </tr>
          </thead>
          <tbody>
            {entries.data.entries.map((e, i) => (
              <tr key={`${e.ts}-${i}`}>
                <td>{new Date(e.ts).toLocaleTimeString()}</td>
                <td>{e.kind}</td>
                <td>{e.action}</td>
                <td>{e.outcome}</td>
                <td className="security-mono">{e.repo ?? '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <form
        className="security-tools"
        onSubmit={(ev) => {
          ev.preventDefault();
          void exported.run(() => securityApi.auditExport(day || null, dest, replace));
        }}
      >
        <Field label="Export to file">
          <input value={dest} onChange={(e) => setDest(e.target.value)} placeholder="/home/me/audit.jsonl" />
        </Field>
        <label>
          <input type="checkbox" checked={replace} onChange={(e) => setReplace(e.target.checked)} /> Replace the file if
          it exists
        </label>
        <Button small type="submit" disabled={!dest.trim()} busy={exported.busy}>
          Export {day ? day : 'all days'}
        </Button>
      </form>
      <ErrorText error={exported.error} />
      {exported.result !== undefined && <p role="status">Exported {exported.result} bytes.</p>}
    </div>
  );
}
