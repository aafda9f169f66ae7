// The forge tools that change the project on its forge: watching and starring, a branch's
// protection, auto-merge, the homepage link, and moving the project to another owner.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../../../api/commands';
import type { BranchProtection, TransferCheckItem } from '../../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../../components/ui';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import type { ToolTarget } from '../ForgeToolsTab';
import { toolError } from './toolShared';

function Done({ text }: { text: string | null }) {
  return text ? (
    <p className="forge-muted" role="status">
      {text}
    </p>
  ) : null;
}

export function WatchStarPanel({ target }: { target: ToolTarget }) {
  const act = useAction();
  const [done, setDone] = useState<string | null>(null);
  const [watch, setWatch] = useState('subscribed');

  const star = (starred: boolean) => {
    setDone(null);
    void act.run(async () => {
      await api.forgeStarSet(target.account.id, target.repo, starred);
      setDone(starred ? `Starred ${target.repo}.` : `Removed the star from ${target.repo}.`);
    });
  };
  const setWatching = (e: FormEvent) => {
    e.preventDefault();
    setDone(null);
    void act.run(async () => {
      await api.forgeWatchSet(target.account.id, target.repo, watch);
      setDone(
        watch === 'subscribed'
          ? `Watching ${target.repo}: all its activity is notified.`
          : watch === 'ignored'
            ? `Ignoring ${target.repo}: no notifications, not even mentions.`
            : `No longer watching ${target.repo}.`,
      );
    });
  };

  return (
    <section className="forge-section" aria-label="Watch and star">
      <p className="forge-muted">{`As ${target.account.username || target.account.id} on ${target.account.host}. Stars work on GitHub, GitLab and Gitea; watching on GitHub.`}</p>
      <div className="forge-row">
        <Button onClick={() => star(true)} busy={act.busy}>
          Star
        </Button>
        <Button onClick={() => star(false)} busy={act.busy}>
          Unstar
        </Button>
      </div>
      <form className="forge-row" aria-label="Watching" onSubmit={setWatching}>
        <Field label="Notifications">
          <select value={watch} onChange={(e) => setWatch(e.target.value)}>
            <option value="subscribed">Watch all activity</option>
            <option value="ignored">Ignore</option>
            <option value="none">Stop watching</option>
          </select>
        </Field>
        <Button type="submit" busy={act.busy}>
          Set watching
        </Button>
      </form>
      <Done text={done} />
      <ErrorText error={toolError(act.error)} />
    </section>
  );
}

const listText = (l: string[]) => l.join(', ');
const parseList = (s: string) =>
  s
    .split(/[,\n]+/)
    .map((x) => x.trim())
    .filter(Boolean);

const protectionFlags: { key: keyof BranchProtection; label: string }[] = [
  { key: 'require_pr_reviews', label: 'Require reviews before merging' },
  { key: 'require_code_owner_reviews', label: 'Require code owner review' },
  { key: 'strict_status_checks', label: 'Branch must be up to date before merging' },
  { key: 'enforce_admins', label: 'Apply to administrators too' },
  { key: 'allow_force_push', label: 'Allow force pushes' },
  { key: 'allow_deletion', label: 'Allow deleting the branch' },
];

export function ProtectionPanel({ target }: { target: ToolTarget }) {
  const [branch, setBranch] = useState(target.branch ?? 'main');
  const [asked, setAsked] = useState(branch);
  const rule = useAsync(() => api.forgeBranchProtection(target.account.id, target.repo, asked), [asked]);
  const [form, setForm] = useState<BranchProtection | null>(null);
  const [checks, setChecks] = useState('');
  const [reviewers, setReviewers] = useState('');
  const save = useAction();
  const [done, setDone] = useState<string | null>(null);

  useEffect(() => {
    if (!rule.data) return;
    setForm(rule.data);
    setChecks(listText(rule.data.required_status_checks));
    setReviewers(listText(rule.data.required_reviewers));
  }, [rule.data]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!form) return;
    setDone(null);
    const protection = { ...form, required_status_checks: parseList(checks), required_reviewers: parseList(reviewers) };
    void save.run(async () => {
      rule.set(await api.forgeBranchProtectionSet(target.account.id, target.repo, asked, protection));
      setDone(`Saved the protection of ${asked}; shown as the forge reads it back.`);
    });
  };

  return (
    <section className="forge-section" aria-label="Branch protection">
      <form
        className="forge-row"
        aria-label="Protected branch"
        onSubmit={(e) => {
          e.preventDefault();
          setDone(null);
          setAsked(branch.trim());
          if (branch.trim() === asked) void rule.reload();
        }}
      >
        <Field label="Branch">
          <input value={branch} onChange={(e) => setBranch(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={rule.loading}>
          Read protection
        </Button>
      </form>
      {rule.loading && !rule.data && <Spinner label="Reading the branch's protection" />}
      <ErrorText error={toolError(rule.error)} />
      {form && (
        <form className="forge-form forge-card" aria-label="Protection rules" onSubmit={submit}>
          <div className="forge-checks">
            {protectionFlags.map(({ key, label }) => (
              <label key={key} className="forge-check">
                <input type="checkbox" checked={form[key] as boolean} onChange={(e) => setForm({ ...form, [key]: e.target.checked })} />
                {label}
              </label>
            ))}
          </div>
          <Field label="Required approvals">
            <input
              type="number"
              min={0}
              max={10}
              value={form.required_approving_review_count}
              onChange={(e) => setForm({ ...form, required_approving_review_count: Math.max(0, Math.trunc(Number(e.target.value) || 0)) })}
            />
          </Field>
          <Field label="Required status checks" hint="Names separated by commas.">
            <input value={checks} onChange={(e) => setChecks(e.target.value)} spellCheck={false} />
          </Field>
          <Field label="Required reviewers" hint="User names separated by commas.">
            <input value={reviewers} onChange={(e) => setReviewers(e.target.value)} spellCheck={false} />
          </Field>
          <div className="forge-row">
            <Button type="submit" variant="primary" busy={save.busy}>
              Save protection
            </Button>
          </div>
          <Done text={done} />
          <ErrorText error={toolError(save.error)} />
        </form>
      )}
    </section>
  );
}

export function AutomergePanel({ target }: { target: ToolTarget }) {
  const state = useAsync(() => api.forgeAutomerge(target.account.id, target.repo), []);
  const act = useAction();
  const s = state.data;
  const toggle = () =>
    void act.run(async () => {
      if (s) state.set(await api.forgeAutomergeSet(target.account.id, target.repo, !s.enabled));
    });
  return (
    <section className="forge-section" aria-label="Auto-merge">
      {state.loading && !s && <Spinner label="Reading the auto-merge setting" />}
      <ErrorText error={toolError(state.error)} />
      {s && (
        <>
          <div className="forge-row">
            <Badge tone={s.enabled ? 'ok' : 'neutral'}>{s.enabled ? 'auto-merge allowed' : 'auto-merge off'}</Badge>
            <span className="forge-muted">
              {s.allowed_merge_methods.length ? `Merge methods: ${s.allowed_merge_methods.join(', ')}` : 'No merge methods reported.'}
            </span>
          </div>
          <div className="forge-row">
            <Button onClick={toggle} busy={act.busy} disabled={target.account.provider !== 'github'}>
              {s.enabled ? 'Turn auto-merge off' : 'Turn auto-merge on'}
            </Button>
            {target.account.provider !== 'github' && <span className="forge-muted">Switched from Quillmoor on GitHub only.</span>}
          </div>
        </>
      )}
      <ErrorText error={toolError(act.error)} />
    </section>
  );
}

export function HomepagePanel({ target }: { target: ToolTarget }) {
  const [url, setUrl] = useState('');
  const act = useAction();
  const [done, setDone] = useState<string | null>(null);
  const gitlab = target.account.provider === 'gitlab';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setDone(null);
    void act.run(async () => {
      const set = await api.forgeHomepageSet(target.account.id, target.repo, url.trim());
      setDone(set ? `The homepage of ${target.repo} is now ${set}.` : `Removed the homepage of ${target.repo}.`);
    });
  };
  return (
    <section className="forge-section" aria-label="Homepage">
      {gitlab && <p className="forge-muted">GitLab has no homepage field; the project's page stands for it.</p>}
      <form className="forge-row" aria-label="Homepage link" onSubmit={submit}>
        <Field label="Homepage" hint="Empty removes it.">
          <input value={url} onChange={(e) => setUrl(e.target.value)} placeholder="https://example.org" disabled={gitlab} spellCheck={false} />
        </Field>
        <Button type="submit" variant="primary" busy={act.busy} disabled={gitlab}>
          Set homepage
        </Button>
      </form>
      <Done text={done} />
      <ErrorText error={toolError(act.error)} />
    </section>
  );
}

const checkTone = { ok: 'ok', warn: 'warn', fail: 'danger' } as const;

export function TransferPanel({ target }: { target: ToolTarget }) {
  const [owner, setOwner] = useState('');
  const [checklist, setChecklist] = useState<TransferCheckItem[] | null>(null);
  const check = useAction();
  const move = useAction();
  const confirm = useConfirm();
  const [done, setDone] = useState<string | null>(null);
  const name = target.repo.split('/').pop() ?? target.repo;
  const newOwner = owner.trim();

  const runChecklist = (e: FormEvent) => {
    e.preventDefault();
    setChecklist(null);
    void check.run(async () => setChecklist(await api.repoTransferChecklist(target.account.id, target.repo, newOwner)));
  };

  const transfer = async () => {
    const yes = await confirm({
      title: `Transfer ${target.repo} to ${newOwner}?`,
      message:
        `${target.repo} moves to ${newOwner}/${name} on ${target.account.host}. ${newOwner} and its admins then own it; you keep ` +
        `access only if they grant it. Issues, webhooks and branch protection travel with it. This clone's origin still names the old ` +
        `address until you change it. This cannot be undone from Quillmoor.`,
      confirmLabel: 'Transfer',
      danger: true,
    });
    if (!yes) return;
    setDone(null);
    await move.run(async () => {
      const moved = await api.repoTransferExecute(target.account.id, target.repo, newOwner, true);
      setDone(`Transferred. The project is now ${moved}. Point this clone's origin at the new address (Forge tab) and update the project path above.`);
    });
  };

  const failed = checklist?.some((c) => c.state === 'fail') ?? false;
  return (
    <section className="forge-section" aria-label="Transfer">
      <p className="forge-muted">Moves the project to another user or organization (GitHub and GitLab). Check first, then transfer.</p>
      <form className="forge-row" aria-label="Transfer to" onSubmit={runChecklist}>
        <Field label="New owner">
          <input
            value={owner}
            onChange={(e) => {
              setOwner(e.target.value);
              setChecklist(null);
            }}
            spellCheck={false}
          />
        </Field>
        <Button type="submit" busy={check.busy} disabled={!newOwner}>
          Check
        </Button>
        <Button variant="danger" busy={move.busy} disabled={!newOwner || !checklist || failed} onClick={() => void transfer()}>
          Transfer…
        </Button>
      </form>
      <ErrorText error={toolError(check.error)} />
      {checklist && (
        <ul className="forge-list" aria-label="Before the transfer">
          {checklist.map((c) => (
            <li key={c.id} className="forge-item forge-row">
              <Badge tone={checkTone[c.state as keyof typeof checkTone] ?? 'neutral'}>{c.state}</Badge>
              <span className="forge-strong">{c.label}</span>
              <span className="forge-muted forge-grow">{c.detail}</span>
            </li>
          ))}
        </ul>
      )}
      {failed && <p className="forge-muted">Mend the failed items above, then check again.</p>}
      <Done text={done} />
      <ErrorText error={toolError(move.error)} />
    </section>
  );
}
