// Mirror flavors and forge migrations: how a repository is mirrored to a push target, and the
// git steps that would carry it out, shown for the user to review and run. Quillmoor runs none
// of them.
import { useState, type FormEvent } from 'react';
import { backupApi as api } from '../../api/commands';
import type {
  ForgeMigrationPlan,
  MigrationForge,
  MirrorDirection,
  MirrorFlavor,
  MirrorFlavorPlan,
  MirrorPlanStep,
  MirrorRole,
} from '../../api/types';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { listOf, listText } from './backupPolicyText';

const ROLES: { id: MirrorRole; label: string }[] = [
  { id: 'standard', label: 'Standard' },
  { id: 'public_read_only', label: 'Public read-only' },
  { id: 'disaster_recovery', label: 'Disaster recovery' },
  { id: 'cross_account', label: 'Cross account' },
];

const FORGES: { id: MigrationForge; label: string }[] = [
  { id: 'git_hub', label: 'GitHub' },
  { id: 'git_lab', label: 'GitLab' },
  { id: 'gitea', label: 'Gitea' },
  { id: 'bitbucket', label: 'Bitbucket' },
  { id: 'forgejo', label: 'Forgejo' },
  { id: 'codeberg', label: 'Codeberg' },
  { id: 'other', label: 'Other' },
];

const SWITCHES: { key: 'include_lfs' | 'include_hooks' | 'include_tags' | 'tags_only' | 'exclude_pr_refs'; label: string }[] = [
  { key: 'include_tags', label: 'Tags' },
  { key: 'tags_only', label: 'Tags only' },
  { key: 'include_lfs', label: 'Large-file objects' },
  { key: 'include_hooks', label: 'Hooks' },
  { key: 'exclude_pr_refs', label: 'Leave pull-request refs out' },
];

const blank = (repo: string): MirrorFlavor => ({
  id: '',
  repo_path: repo,
  target_url: '',
  direction: 'one_way',
  role: 'standard',
  include_lfs: true,
  include_hooks: true,
  include_tags: true,
  branch_globs: [],
  tags_only: false,
  exclude_pr_refs: true,
  cross_account_label: '',
  last_change_ms: 0,
});

/** A step as the command line the user would type. */
export function stepText(step: MirrorPlanStep): string {
  if (step.kind.startsWith('git_')) return ['git', ...step.args].join(' ');
  if (step.kind === 'copy_hooks') return `copy ${step.args.join(' → ')}`;
  return `${step.kind}: ${step.args.join(' ')}`;
}

function PlanView({ steps, warnings, label }: { steps: MirrorPlanStep[]; warnings: string[]; label: string }) {
  return (
    <div aria-label={label}>
      <ol>
        {steps.map((s, i) => (
          <li key={i}>
            <code className="snapshot-mono">{stepText(s)}</code> <span className="settings-muted">{s.explain}</span>
          </li>
        ))}
      </ol>
      {warnings.map((w) => (
        <p key={w} className="settings-muted">
          ⚠ {w}
        </p>
      ))}
    </div>
  );
}

export function BackupPolicyMirrors({ repo }: { repo: string }) {
  const list = useAsync(() => api.mirrorFlavors(), []);
  const act = useAction();
  // A removed mirror takes its row along: the next mirror's Remove, else the mirror form's name.
  const focus = useRowFocus('section[aria-labelledby="backup-mirrors"]');
  const [form, setForm] = useState<MirrorFlavor>(blank(repo));
  const [globs, setGlobs] = useState('');
  const [plan, setPlan] = useState<MirrorFlavorPlan | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void act.run(async () => {
      list.set(await api.mirrorFlavorUpsert({ ...form, repo_path: form.repo_path || repo, branch_globs: listOf(globs) }));
      setForm(blank(repo));
      setGlobs('');
    });
  };
  const remove = async (id: string) => {
    const pressed = focus.note();
    await act.run(async () => list.set(await api.mirrorFlavorRemove(id)));
    focus.settle(pressed);
  };
  const edit = (f: MirrorFlavor) => {
    setForm(f);
    setGlobs(listText(f.branch_globs));
  };

  return (
    <section aria-labelledby="backup-mirrors">
      <h3 id="backup-mirrors" className="settings-h3">
        Mirrors
      </h3>
      <p className="settings-muted">A mirror is shown as the git steps that carry it out; review them and run them yourself.</p>
      {list.loading && !list.data && <Spinner label="Reading the mirrors" />}
      <ErrorText error={list.error} />
      {list.data && list.data.length > 0 && (
        <ul className="settings-list" aria-label="Mirrors">
          {list.data.map((f) => (
            <li key={f.id} className="settings-list-item">
              <strong>{f.id}</strong>
              <span className="snapshot-mono">{f.target_url}</span>
              <span className="settings-muted">{ROLES.find((r) => r.id === f.role)?.label}</span>
              <span style={{ flex: 1 }} />
              <Button variant="ghost" onClick={() => void act.run(async () => setPlan(await api.mirrorFlavorPlan(f.id)))}>
                Show steps
              </Button>
              <Button variant="ghost" onClick={() => edit(f)}>
                Edit
              </Button>
              <Button
                variant="ghost"
                aria-label={`Remove mirror ${f.id}`}
                onClick={() => void remove(f.id)}
              >
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      {plan && <PlanView steps={plan.steps} warnings={plan.warnings} label={`Steps of ${plan.id}`} />}
      <form className="settings-form settings-card" aria-label="Mirror" onSubmit={submit}>
        <div className="settings-row">
          <Field label="Mirror name">
            <input value={form.id} onChange={(e) => setForm({ ...form, id: e.target.value })} spellCheck={false} />
          </Field>
          <Field label="Push to">
            <input value={form.target_url} onChange={(e) => setForm({ ...form, target_url: e.target.value })} spellCheck={false} />
          </Field>
        </div>
        <Field label="Mirrored repository">
          <input value={form.repo_path || repo} onChange={(e) => setForm({ ...form, repo_path: e.target.value })} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Field label="Direction">
            <select value={form.direction} onChange={(e) => setForm({ ...form, direction: e.target.value as MirrorDirection })}>
              <option value="one_way">One way (push)</option>
              <option value="two_way">Two way (push and fetch)</option>
            </select>
          </Field>
          <Field label="Role">
            <select value={form.role} onChange={(e) => setForm({ ...form, role: e.target.value as MirrorRole })}>
              {ROLES.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
          {form.role === 'cross_account' && (
            <Field label="Account label">
              <input value={form.cross_account_label} onChange={(e) => setForm({ ...form, cross_account_label: e.target.value })} />
            </Field>
          )}
        </div>
        <Field label="Branches" hint="Patterns separated by commas; empty: every branch.">
          <input value={globs} onChange={(e) => setGlobs(e.target.value)} spellCheck={false} placeholder="main, release/*" />
        </Field>
        <fieldset className="settings-row" aria-label="What goes along">
          {SWITCHES.map((s) => (
            <label key={s.key}>
              <input type="checkbox" checked={form[s.key]} onChange={(e) => setForm({ ...form, [s.key]: e.target.checked })} /> {s.label}
            </label>
          ))}
        </fieldset>
        <div className="settings-row">
          <Button type="submit" variant="primary" disabled={act.busy}>
            Save mirror
          </Button>
        </div>
        <ErrorText error={act.error} />
      </form>
      <ForgeMigration repo={repo} onStored={() => void list.reload()} />
    </section>
  );
}

function ForgeMigration({ repo, onStored }: { repo: string; onStored: () => void }) {
  const act = useAction();
  const [req, setReq] = useState({
    source: 'git_hub' as MigrationForge,
    source_url: '',
    target: 'forgejo' as MigrationForge,
    target_url: '',
    include_issues: false,
    include_labels: false,
    include_releases: false,
  });
  const [plan, setPlan] = useState<ForgeMigrationPlan | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setPlan(null);
    void act.run(async () => {
      setPlan(await api.forgeMigrationPlan({ ...req, repo_path: repo }));
      onStored();
    });
  };
  const forgeSelect = (key: 'source' | 'target', label: string) => (
    <Field label={label}>
      <select value={req[key]} onChange={(e) => setReq({ ...req, [key]: e.target.value as MigrationForge })}>
        {FORGES.map((f) => (
          <option key={f.id} value={f.id}>
            {f.label}
          </option>
        ))}
      </select>
    </Field>
  );
  return (
    <form className="settings-form settings-card" aria-label="Forge migration" onSubmit={submit}>
      <h4 className="settings-h3">Move to another forge</h4>
      <div className="settings-row">
        {forgeSelect('source', 'From forge')}
        <Field label="Address there">
          <input value={req.source_url} onChange={(e) => setReq({ ...req, source_url: e.target.value })} spellCheck={false} />
        </Field>
      </div>
      <div className="settings-row">
        {forgeSelect('target', 'To forge')}
        <Field label="New address">
          <input value={req.target_url} onChange={(e) => setReq({ ...req, target_url: e.target.value })} spellCheck={false} />
        </Field>
      </div>
      <fieldset className="settings-row" aria-label="Also move">
        {(['include_issues', 'include_labels', 'include_releases'] as const).map((k) => (
          <label key={k}>
            <input type="checkbox" checked={req[k]} onChange={(e) => setReq({ ...req, [k]: e.target.checked })} /> {k.slice(8)}
          </label>
        ))}
      </fieldset>
      <div className="settings-row">
        <Button type="submit" variant="primary" disabled={act.busy || !repo}>
          Plan the move
        </Button>
        {!repo && <span className="settings-muted">Enter the repository path above first.</span>}
      </div>
      <ErrorText error={act.error} />
      {plan && <PlanView steps={plan.steps} warnings={plan.warnings} label="Migration steps" />}
    </form>
  );
}
