// The releases of the repository's forge project: the latest ones, a new release with files
// attached, and deleting one. Deleting goes through the account that speaks for the repository
// (bound, active on its host, or the only one there).
import { useRef, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ReleaseCreateThenUploadResult, ReleaseUploadBatchResult, RepoReleaseItem } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { AccountReleases } from './AccountReleases';
import { accountForRepo, accountKindOf, webUrl } from './forgeShared';
import { emptyReleaseDraft, ReleaseFields, type ReleaseDraft } from './ReleaseFields';
import { useOpenAccounts } from './useOpenAccounts';
import './forge.css';

export function ReleasesTab({ repoPath }: { repoPath: string }) {
  const releases = useAsync(() => api.releasesForRepo(repoPath), [repoPath]);
  // Who may delete: the origin's forge project and the account that serves it.
  const target = useAsync(async () => {
    const info = await api.forgeForRepo(repoPath);
    const provider = accountKindOf(info);
    if (!info || !provider) return null;
    const cfg = await api.forgeAccounts();
    return { info, accountId: accountForRepo(cfg, repoPath, provider, info.host) };
  }, [repoPath]);
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<ReleaseCreateThenUploadResult | null>(null);
  const del = useAction();
  // A deleted release takes its row along: the next release's Delete, else New release once none is left.
  const focus = useRowFocus('ul[aria-label="Releases of the project"]');
  const newRelease = useRef<HTMLButtonElement>(null);
  const attach = useAction();
  const [attached, setAttached] = useState<{ tag: string; result: ReleaseUploadBatchResult } | null>(null);
  const confirm = useConfirm();
  const openAccounts = useOpenAccounts();
  const [openError, setOpenError] = useState<string | null>(null);

  const remove = async (r: RepoReleaseItem) => {
    const t = target.data;
    if (!t?.accountId) return;
    const pressed = focus.note();
    const yes = await confirm({
      title: `Delete release ${r.name || r.tag}?`,
      message: `The release ${r.tag} and its files are deleted on ${t.info.host}. The Git tag stays.`,
      confirmLabel: 'Delete release',
      danger: true,
    });
    if (!yes) return;
    await del.run(async () => {
      await api.releaseDelete(t.accountId!, t.info.project_path, r.tag, r.id);
      await releases.reload();
    });
    focus.settle(pressed, newRelease.current);
  };

  // Files for a release that exists: GitHub finds it by id, GitLab by tag.
  const attachTo = (r: RepoReleaseItem) =>
    void attach.run(async () => {
      setAttached(null);
      const files = await api.pickFiles(`Files to attach to ${r.tag}`);
      if (!files || files.length === 0) return;
      setAttached({ tag: r.tag, result: await api.releaseAssetsUpload(repoPath, r.tag, r.id, files) });
    });

  const canDelete = !!target.data?.accountId;
  const items = releases.data ?? [];

  return (
    <div className="forge-tab" aria-label="Releases">
      <div className="forge-toolbar">
        <Button small variant="primary" ref={newRelease} onClick={() => setCreating((v) => !v)} aria-expanded={creating}>
          New release
        </Button>
        <span className="forge-grow" />
        <Button small onClick={() => void releases.reload()} busy={releases.loading}>
          Refresh
        </Button>
      </div>
      {creating && (
        <CreateRelease
          repoPath={repoPath}
          onCancel={() => setCreating(false)}
          onCreated={(r) => {
            setCreated(r);
            setCreating(false);
            void releases.reload();
          }}
        />
      )}
      {created && <CreatedReport result={created} />}
      <ErrorText
        error={
          releases.error
            ? `${releases.error}${/token|account/i.test(releases.error) ? ' Add an account for this host in Settings → Forge accounts.' : ' Press Refresh to try again.'}`
            : null
        }
      />
      {releases.error && openAccounts && /token|account/i.test(releases.error) && (
        <div>
          <Button small onClick={openAccounts}>
            Forge accounts
          </Button>
        </div>
      )}
      <ErrorText error={del.error} />
      <ErrorText error={attach.error} />
      {attached && (
        <div className="forge-card" role="status" aria-label="Files attached">
          <p>
            {attached.result.uploaded.length} file{attached.result.uploaded.length === 1 ? '' : 's'} attached to {attached.tag}
            {attached.result.uploaded.length > 0 ? `: ${attached.result.uploaded.map((a) => a.name).join(', ')}` : ''}.
          </p>
          {attached.result.failures.map((f) => (
            <ErrorText key={f.file_path} error={`${f.file_path} was not attached: ${f.error}`} />
          ))}
        </div>
      )}
      <ErrorText error={openError} />
      {target.data && !canDelete && (
        <p className="forge-muted" role="note">
          To delete releases, add or bind an account for {target.data.info.host} in Settings → Forge accounts.
        </p>
      )}
      {releases.loading && !releases.data && <Spinner label="Reading releases" />}
      {releases.data && items.length === 0 && !releases.error && <EmptyState title="No releases">This project has no release yet.</EmptyState>}
      {items.length > 0 && (
        <ul className="forge-list" aria-label="Releases of the project">
          {items.map((r) => {
            const url = webUrl(r.html_url);
            return (
              <li key={`${r.id}:${r.tag}`} className="forge-item forge-row" aria-label={`Release ${r.tag}`}>
                <span className="forge-grow">
                  <span className="forge-strong">{r.name || r.tag}</span> <span className="mono">{r.tag}</span>
                  {r.created_at && <span className="forge-muted"> · {r.created_at.slice(0, 10)}</span>}
                </span>
                {r.draft && <Badge>draft</Badge>}
                {r.prerelease && <Badge tone="warn">pre-release</Badge>}
                {url && (
                  <Button
                    small
                    onClick={() => {
                      setOpenError(null);
                      api.openUrl(url).catch((e) => setOpenError(errorText(e)));
                    }}
                    aria-label={`Open release ${r.tag} in the browser`}
                  >
                    Open
                  </Button>
                )}
                <Button small disabled={attach.busy} onClick={() => attachTo(r)} aria-label={`Attach files to release ${r.tag}`}>
                  Attach files
                </Button>
                <Button
                  small
                  variant="ghost"
                  disabled={!canDelete || del.busy}
                  title={canDelete ? undefined : 'No account for this host'}
                  onClick={() => void remove(r)}
                  aria-label={`Delete release ${r.tag}`}
                >
                  Delete
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <AccountReleases repoPath={repoPath} accountId={target.data?.accountId ?? null} />
    </div>
  );
}

function CreatedReport({ result }: { result: ReleaseCreateThenUploadResult }) {
  return (
    <div className="forge-card" role="status" aria-label="Release created">
      <p>
        Release {result.tag} was created
        {result.uploaded.length > 0 ? ` with ${result.uploaded.length} file${result.uploaded.length === 1 ? '' : 's'}: ${result.uploaded.map((a) => a.name).join(', ')}` : ''}.
      </p>
      {result.failures.map((f) => (
        <ErrorText key={f.file_path} error={`${f.file_path} was not attached: ${f.error}`} />
      ))}
    </div>
  );
}

function CreateRelease({
  repoPath,
  onCreated,
  onCancel,
}: {
  repoPath: string;
  onCreated: (r: ReleaseCreateThenUploadResult) => void;
  onCancel: () => void;
}) {
  const [release, setRelease] = useState<ReleaseDraft>(emptyReleaseDraft);
  const { tag, name, body, target, draft, prerelease } = release;
  const [files, setFiles] = useState<string[]>([]);
  const [typed, setTyped] = useState('');
  const { busy, error, run } = useAction();
  const pick = useAction();

  const addFiles = (paths: string[]) => setFiles((old) => [...old, ...paths.filter((p) => p && !old.includes(p))]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!tag.trim()) return;
    void run(async () => {
      const r = await api.releaseCreateWithAssets({
        repo_path: repoPath,
        tag: tag.trim(),
        ...(name.trim() ? { name } : {}),
        ...(body.trim() ? { body } : {}),
        ...(target.trim() ? { target_commitish: target.trim() } : {}),
        draft,
        prerelease,
        file_paths: files,
      });
      onCreated(r);
    });
  };

  return (
    <form className="forge-card forge-form" aria-label="New release" onSubmit={submit}>
      <ReleaseFields value={release} onChange={setRelease} flagsNote="GitLab has neither; they are sent to GitHub only." />
      <div className="forge-files">
        <span className="forge-strong">Files to attach</span>
        {files.length === 0 && <span className="forge-muted">None.</span>}
        <ul className="forge-plain" aria-label="Files to attach">
          {files.map((f) => (
            <li key={f} className="forge-row">
              <span className="mono forge-grow">{f}</span>
              <Button small variant="ghost" onClick={() => setFiles(files.filter((x) => x !== f))} aria-label={`Leave out ${f}`}>
                Leave out
              </Button>
            </li>
          ))}
        </ul>
        <div className="forge-row">
          <Button
            small
            busy={pick.busy}
            onClick={() =>
              void pick.run(async () => {
                const chosen = await api.pickFiles('Files to attach to the release');
                if (chosen) addFiles(chosen);
              })
            }
          >
            Choose files…
          </Button>
          <Field label="Or a file path">
            <input value={typed} onChange={(e) => setTyped(e.target.value)} placeholder="/path/to/app.tar.gz" />
          </Field>
          <Button
            small
            disabled={!typed.trim()}
            onClick={() => {
              addFiles([typed.trim()]);
              setTyped('');
            }}
          >
            Add path
          </Button>
        </div>
        <ErrorText error={pick.error ? `${pick.error} Type the file's path instead.` : null} />
      </div>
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
