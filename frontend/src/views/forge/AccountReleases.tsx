// Releases through a chosen account: for a Gitea or Forgejo project (which the list above does
// not reach), with each release's author and notes, and a new release without files. The
// repository is named as the forge names it (owner/name, or the GitLab project path).
import { useState, type FormEvent } from 'react';
import { api, forgeOrgsApi } from '../../api/commands';
import type { ForgeRelease } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { emptyReleaseDraft, ReleaseFields, type ReleaseDraft } from './ReleaseFields';
import { accountKinds, providerLabel } from './forgeShared';

export function AccountReleases({ repoPath, accountId }: { repoPath: string; accountId: string | null }) {
  const cfg = useAsync(() => api.forgeAccounts(), []);
  const origin = useAsync(() => api.forgeForRepo(repoPath).catch(() => null), [repoPath]);
  const info = origin.data ?? null;
  const accounts = (cfg.data?.accounts ?? []).filter((a) => accountKinds.includes(a.provider));
  const host = info?.host.trim().toLowerCase() ?? '';
  const preferred = accountId ?? accounts.find((a) => a.host.trim().toLowerCase() === host)?.id ?? accounts[0]?.id ?? '';
  const [chosen, setChosen] = useState<string | null>(null);
  const [repoTyped, setRepoTyped] = useState<string | null>(null);
  const account = chosen !== null && accounts.some((a) => a.id === chosen) ? chosen : preferred;
  const repo = repoTyped ?? info?.project_path ?? '';
  const [shown, setShown] = useState<{ account: string; repo: string; items: ForgeRelease[] } | null>(null);
  const list = useAction();
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<ForgeRelease | null>(null);

  const load = () =>
    list.run(async () => {
      setShown({ account, repo: repo.trim(), items: await forgeOrgsApi.releases(account, repo.trim()) });
    });

  const submitList = (e: FormEvent) => {
    e.preventDefault();
    if (account && repo.trim()) void load();
  };

  if (cfg.data && accounts.length === 0) return null;
  return (
    <section className="forge-section" aria-labelledby={`forge-account-releases-${repoPath}`}>
      <h3 id={`forge-account-releases-${repoPath}`} className="forge-h3">
        Through an account
      </h3>
      <ErrorText error={cfg.error} />
      <form className="forge-row" aria-label="Releases through an account" onSubmit={submitList}>
        <Field label="Account">
          <select value={account} onChange={(e) => setChosen(e.target.value)}>
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.label} ({providerLabel(a.provider)}, {a.host})
              </option>
            ))}
          </select>
        </Field>
        <Field label="Repository on the forge">
          <input className="mono" value={repo} onChange={(e) => setRepoTyped(e.target.value)} placeholder="owner/name" />
        </Field>
        <Button small type="submit" busy={list.busy} disabled={!account || !repo.trim()}>
          List releases
        </Button>
        <Button small onClick={() => setCreating((v) => !v)} aria-expanded={creating} disabled={!account || !repo.trim()}>
          New release without files
        </Button>
      </form>
      <ErrorText error={list.error} />
      {creating && (
        <QuickRelease
          accountId={account}
          repo={repo.trim()}
          onCancel={() => setCreating(false)}
          onCreated={(r) => {
            setCreated(r);
            setCreating(false);
            void load();
          }}
        />
      )}
      {created && (
        <p className="forge-muted" role="status">
          Release {created.tag} was created{created.web_url ? `: ${created.web_url}` : ''}.
        </p>
      )}
      {shown && shown.items.length === 0 && !list.error && (
        <EmptyState title="No releases">
          {shown.repo} shows this account no release. A repository the account cannot see, or an expired token, shows none either.
        </EmptyState>
      )}
      {shown && shown.items.length > 0 && (
        <ul className="forge-list" aria-label={`Releases of ${shown.repo}`}>
          {shown.items.map((r) => (
            <li key={`${r.id}:${r.tag}`} className="forge-item" aria-label={`Release ${r.tag} of ${shown.repo}`}>
              <div className="forge-row">
                <span className="forge-grow">
                  <span className="forge-strong">{r.name || r.tag}</span> <span className="mono">{r.tag}</span>
                  {r.author && <span className="forge-muted"> · {r.author}</span>}
                  {r.published_at && <span className="forge-muted"> · {r.published_at.slice(0, 10)}</span>}
                </span>
                {r.draft && <Badge>draft</Badge>}
                {r.prerelease && <Badge tone="warn">pre-release</Badge>}
              </div>
              {r.body.trim() && (
                <details>
                  <summary>Notes</summary>
                  <pre className="forge-notes">{r.body}</pre>
                </details>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function QuickRelease({
  accountId,
  repo,
  onCreated,
  onCancel,
}: {
  accountId: string;
  repo: string;
  onCreated: (r: ForgeRelease) => void;
  onCancel: () => void;
}) {
  const [release, setRelease] = useState<ReleaseDraft>(emptyReleaseDraft);
  const { tag, name, body, target, draft, prerelease } = release;
  const { busy, error, run } = useAction();

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!tag.trim()) return;
    void run(async () => {
      onCreated(
        await forgeOrgsApi.releaseCreate({
          account_id: accountId,
          repo,
          tag: tag.trim(),
          name: name.trim() ? name : null,
          body: body.trim() ? body : null,
          draft,
          prerelease,
          target: target.trim() ? target.trim() : null,
        }),
      );
    });
  };

  return (
    <form className="forge-card forge-form" aria-label="New release without files" onSubmit={submit}>
      <ReleaseFields value={release} onChange={setRelease} flagsNote="GitLab keeps neither flag." />
      <div className="forge-row">
        <Button type="submit" variant="primary" busy={busy} disabled={!tag.trim()}>
          Create release
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
      <ErrorText error={error} />
    </form>
  );
}
