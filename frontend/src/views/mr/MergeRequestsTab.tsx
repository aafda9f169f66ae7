// The open merge requests of the forge that hosts the repository's origin: list, open one
// with its discussion, approvals and pipeline, comment, approve, merge, and open a new one.
import { useMemo, useState, type FormEvent } from 'react';
import { isUnavailable } from '../../api/commands';
import {
  defaultTarget,
  formatDuration,
  mergeMethods,
  mrApi,
  mrNoun,
  openableUrl,
  pipelineTone,
  type MergeMethod,
  type MergeRequest,
} from '../../api/mr';
import type { BranchList, RemoteForgeInfo } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { relativeTime } from '../../lib/format';
import { Check, matchesFilter, Notice, useActions, useLoad } from '../refs/shared';
import '../refs/refs.css';
import { MrReviewers } from './MrReviewers';
import { MrAiAssist } from './MrAiAssist';

type Noun = ReturnType<typeof mrNoun>;

function when(stamp: string): string {
  const ms = Date.parse(stamp);
  return Number.isNaN(ms) ? stamp : relativeTime(ms / 1000);
}

function OpenLink({ url, label }: { url: string; label: string }) {
  if (!openableUrl(url)) return null;
  return (
    <button type="button" className="rf-link" onClick={() => mrApi.openUrl(url).catch(() => undefined)}>
      {label}
    </button>
  );
}

/** Local branch names, and remote ones without their remote, for the branch pickers. */
function branchNames(list: BranchList | null): string[] {
  if (!list) return [];
  const names = new Set(list.local.map((b) => b.name));
  for (const b of list.remote) {
    const slash = b.name.indexOf('/');
    const short = slash < 0 ? b.name : b.name.slice(slash + 1);
    if (short !== 'HEAD') names.add(short);
  }
  return [...names].sort();
}

/** The ref a picked name stands for: the local branch, else the remote one it was taken from. */
function refOf(list: BranchList | null, name: string): string {
  if (!list || list.local.some((b) => b.name === name)) return name;
  return list.remote.find((b) => b.name.slice(b.name.indexOf('/') + 1) === name)?.name ?? name;
}

function BranchSelect({
  word,
  label,
  value,
  names,
  onChange,
}: {
  word: string;
  label: string;
  value: string;
  names: string[];
  onChange: (name: string) => void;
}) {
  return (
    <label className="rf-check">
      {word}
      <select className="rf-select" value={value} onChange={(e) => onChange(e.target.value)} aria-label={label}>
        {!value && <option value="">(choose)</option>}
        {names.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
    </label>
  );
}

function CreateForm({
  repoPath,
  noun,
  onCreated,
  onCancel,
}: {
  repoPath: string;
  noun: Noun;
  onCreated: (mr: MergeRequest) => void;
  onCancel: () => void;
}) {
  const branches = useLoad(() => mrApi.branches(repoPath), [repoPath]);
  const names = useMemo(() => branchNames(branches.data), [branches.data]);
  const current = branches.data?.local.find((b) => b.is_head)?.name ?? '';
  const [source, setSource] = useState<string | null>(null);
  const [target, setTarget] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [draft, setDraft] = useState(false);
  const actions = useActions();

  const src = source ?? current;
  const tgt = target ?? defaultTarget(names, src);
  const ready = !!src && !!tgt && src !== tgt && !!title.trim();

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    actions.run('create', async () => {
      const mr = await mrApi.create(repoPath, { sourceBranch: src, targetBranch: tgt, title: title.trim(), description, draft });
      onCreated(mr);
    });
  };

  return (
    <form className="rf-form rf-form-column" onSubmit={submit} aria-label={`New ${noun.long}`}>
      <h3 className="rf-heading">New {noun.long}</h3>
      <ErrorText error={branches.error} />
      <div className="rf-toolbar">
        <BranchSelect word="From" label="Source branch" value={src} names={names} onChange={setSource} />
        <BranchSelect word="into" label="Target branch" value={tgt} names={names} onChange={setTarget} />
        <Check checked={draft} onChange={setDraft}>
          Draft
        </Check>
      </div>
      {src && src === tgt && <p className="rf-muted">The source and target branch must differ.</p>}
      <input className="rf-input" value={title} onChange={(e) => setTitle(e.target.value)} placeholder="Title" aria-label="Title" />
      <textarea className="rf-textarea" value={description} onChange={(e) => setDescription(e.target.value)} placeholder="Description" aria-label="Description" />
      <MrAiAssist
        repoPath={repoPath}
        refs={{ base_ref: refOf(branches.data, tgt), source_ref: refOf(branches.data, src) }}
        blocked={!src || !tgt || src === tgt ? 'Choose two different branches first.' : undefined}
        title={title}
        description={description}
        onTitle={setTitle}
        onDescription={setDescription}
      />
      <MrReviewers
        repoPath={repoPath}
        baseRef={refOf(branches.data, tgt)}
        sourceRef={refOf(branches.data, src)}
        blocked={!src || !tgt || src === tgt ? 'Choose two different branches first.' : undefined}
      />
      <ErrorText error={actions.error} />
      <div className="rf-toolbar">
        <Button type="submit" variant="primary" disabled={!ready || actions.busy !== null} busy={actions.busy === 'create'}>
          Open {noun.short}
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </form>
  );
}

function Approvals({ repoPath, mr, noun }: { repoPath: string; mr: MergeRequest; noun: Noun }) {
  const approvals = useLoad(() => mrApi.approvals(repoPath, mr.number), [repoPath, mr.number]);
  const actions = useActions();
  const a = approvals.data;
  return (
    <section aria-label="Approvals">
      <h4 className="rf-subheading">Approvals</h4>
      <ErrorText error={approvals.error} />
      <ErrorText error={actions.error} />
      {approvals.loading && !a && <Spinner small label="Loading approvals" />}
      {a && (
        <div className="rf-toolbar">
          <Badge tone={a.approved ? 'ok' : 'neutral'}>{a.approved ? 'approved' : 'not approved'}</Badge>
          <span className="rf-muted">
            {a.approved_by.length > 0 ? `by ${a.approved_by.join(', ')}` : 'no approvals yet'}
            {a.required > 0 && ` · ${a.required} required`}
          </span>
          {a.can_approve && (
            <Button
              small
              variant="primary"
              busy={actions.busy === 'approve'}
              onClick={() =>
                actions.run('approve', async () => {
                  await mrApi.approve(repoPath, mr.number);
                  approvals.reload();
                })
              }
            >
              Approve {noun.short}
            </Button>
          )}
        </div>
      )}
    </section>
  );
}

function Pipeline({ repoPath, mr }: { repoPath: string; mr: MergeRequest }) {
  const pipeline = useLoad(() => mrApi.pipeline(repoPath, mr.number), [repoPath, mr.number]);
  const p = pipeline.data;
  return (
    <section aria-label="Pipeline">
      <div className="rf-toolbar">
        <h4 className="rf-subheading rf-grow">Pipeline</h4>
        <Button small variant="ghost" onClick={pipeline.reload} busy={pipeline.loading}>
          Refresh
        </Button>
      </div>
      <ErrorText error={pipeline.error} />
      {p && (
        <>
          <div className="rf-toolbar">
            <span className={`rf-state-${pipelineTone(p.state)}`}>{p.state === 'none' ? 'no pipeline' : p.state}</span>
            <OpenLink url={p.web_url} label="Open pipeline" />
          </div>
          {p.jobs.length > 0 && (
            <ul className="rf-list" aria-label="Jobs">
              {p.jobs.map((j, i) => (
                <li key={`${j.name}-${i}`} className="rf-row">
                  <span className={`rf-state-${pipelineTone(j.state)}`}>{j.state}</span>
                  <span className="rf-row-main">{j.name || '(unnamed job)'}</span>
                  <span className="rf-muted rf-mono">{formatDuration(j.duration)}</span>
                  <OpenLink url={j.web_url} label="Open" />
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}

function Comments({ repoPath, mr }: { repoPath: string; mr: MergeRequest }) {
  const comments = useLoad(() => mrApi.comments(repoPath, mr.number), [repoPath, mr.number]);
  const actions = useActions();
  const [body, setBody] = useState('');
  const post = (e: FormEvent) => {
    e.preventDefault();
    if (!body.trim()) return;
    actions.run('post', async () => {
      await mrApi.postComment(repoPath, mr.number, body);
      setBody('');
      comments.reload();
    });
  };
  const list = comments.data ?? [];
  return (
    <section aria-label="Comments">
      <h4 className="rf-subheading">Comments</h4>
      <ErrorText error={comments.error} />
      {comments.loading && !comments.data && <Spinner small label="Loading comments" />}
      {comments.data && list.length === 0 && <p className="rf-muted">No comments yet.</p>}
      {list.length > 0 && (
        <ul className="rf-list" aria-label="Comment list">
          {list.map((c, i) => (
            <li key={`${c.id}-${i}`} className={`rf-comment${c.system ? ' rf-comment-system' : ''}`}>
              <div className="rf-comment-head">
                <strong>{c.author || 'unknown'}</strong>
                <span>{when(c.created_at)}</span>
              </div>
              <p className="rf-comment-body">{c.body}</p>
            </li>
          ))}
        </ul>
      )}
      <form className="rf-form rf-form-column" onSubmit={post} aria-label="New comment">
        <textarea className="rf-textarea" value={body} onChange={(e) => setBody(e.target.value)} placeholder="Write a comment" aria-label="Comment" />
        <ErrorText error={actions.error} />
        <div className="rf-toolbar">
          <Button type="submit" variant="primary" small disabled={!body.trim() || actions.busy !== null} busy={actions.busy === 'post'}>
            Comment
          </Button>
        </div>
      </form>
    </section>
  );
}

function MergeBox({
  repoPath,
  mr,
  noun,
  onMerged,
}: {
  repoPath: string;
  mr: MergeRequest;
  noun: Noun;
  onMerged: (url: string) => void;
}) {
  const [method, setMethod] = useState<MergeMethod>('merge');
  const [deleteSource, setDeleteSource] = useState(true);
  const actions = useActions();
  const confirm = useConfirm();
  // Only GitLab acts on the request to remove the source branch; elsewhere the box would do nothing.
  const canDeleteSource = mr.forge === 'git_lab';
  const merge = async () => {
    const yes = await confirm({
      title: `Merge ${noun.short} #${mr.number}?`,
      message: `${mr.source_branch} is merged into ${mr.target_branch} on the forge (${method}).`,
      confirmLabel: 'Merge',
    });
    if (!yes) return;
    await actions.run('merge', async () => {
      onMerged(await mrApi.merge(repoPath, mr.number, method, canDeleteSource && deleteSource));
    });
  };
  return (
    <section aria-label="Merge">
      <h4 className="rf-subheading">Merge</h4>
      {mr.has_conflicts && <p className="rf-behind">The forge reports conflicts with {mr.target_branch}.</p>}
      <div className="rf-toolbar">
        <select className="rf-select" value={method} onChange={(e) => setMethod(e.target.value as MergeMethod)} aria-label="Merge method">
          {mergeMethods.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
        {canDeleteSource && (
          <Check checked={deleteSource} onChange={setDeleteSource}>
            Delete {mr.source_branch} after merging
          </Check>
        )}
        <Button variant="primary" onClick={merge} disabled={actions.busy !== null || mr.draft} busy={actions.busy === 'merge'} title={mr.draft ? 'A draft cannot be merged' : undefined}>
          Merge {noun.short}
        </Button>
      </div>
      <ErrorText error={actions.error} />
    </section>
  );
}

function Details({
  repoPath,
  mr,
  noun,
  onMerged,
}: {
  repoPath: string;
  mr: MergeRequest;
  noun: Noun;
  onMerged: (url: string) => void;
}) {
  return (
    <section className="rf-pane" aria-label={`${noun.short} #${mr.number}`}>
      <h3 className="rf-heading">
        #{mr.number} {mr.title}
      </h3>
      <div className="rf-toolbar rf-muted">
        {mr.draft && <Badge tone="warn">draft</Badge>}
        <span>
          {mr.author} wants to merge <span className="rf-mono">{mr.source_branch}</span> into{' '}
          <span className="rf-mono">{mr.target_branch}</span>
        </span>
        <OpenLink url={mr.web_url} label="Open in browser" />
      </div>
      {mr.description.trim() && <p className="rf-description">{mr.description}</p>}
      <Approvals repoPath={repoPath} mr={mr} noun={noun} />
      <Pipeline repoPath={repoPath} mr={mr} />
      <MergeBox repoPath={repoPath} mr={mr} noun={noun} onMerged={onMerged} />
      <Comments repoPath={repoPath} mr={mr} />
    </section>
  );
}

function ForgeGate({ forge, hasToken }: { forge: RemoteForgeInfo | null; hasToken: boolean }) {
  if (!forge)
    return <EmptyState title="No forge found">The address of the remote “origin” is not one a forge can be read from.</EmptyState>;
  if (forge.kind === 'unknown')
    return (
      <EmptyState title={`${forge.host} is not a known forge`}>
        If it is a self-hosted GitLab, add it under Settings, Forge hosts.
      </EmptyState>
    );
  if (!hasToken)
    return <EmptyState title={`No token for ${forge.host}`}>Add an access token for this host under Settings, Forge hosts.</EmptyState>;
  return null;
}

export function MergeRequestsTab({ repoPath }: { repoPath: string }) {
  const forge = useLoad(
    async () => {
      const info = await mrApi.forgeForRepo(repoPath);
      const hasToken = info && info.kind !== 'unknown' ? await mrApi.hasToken(repoPath) : false;
      return { info, hasToken };
    },
    [repoPath],
  );
  const usable = !!forge.data?.info && forge.data.info.kind !== 'unknown' && forge.data.hasToken;
  const mrs = useLoad(async () => (usable ? mrApi.list(repoPath) : null), [repoPath, usable]);
  const [selected, setSelected] = useState<number | null>(null);
  const [creating, setCreating] = useState(false);
  const [filter, setFilter] = useState('');
  const [merged, setMerged] = useState<{ number: number; url: string } | null>(null);
  // The one just opened, shown even before the forge lists it.
  const [created, setCreated] = useState<MergeRequest | null>(null);

  const noun = mrNoun(forge.data?.info?.kind ?? 'git_lab');
  if (isUnavailable(mrs.error, 'list_mrs'))
    return (
      <div className="rf-tab" aria-label="Merge requests">
        <EmptyState title="Merge requests are not available in this build" />
      </div>
    );

  const list = (mrs.data ?? []).filter((m) => matchesFilter(filter, m.title, m.author, m.source_branch, `#${m.number}`));
  const current =
    (mrs.data ?? []).find((m) => m.number === selected) ?? (created && created.number === selected ? created : null);

  return (
    <div className="rf-tab" aria-label="Merge requests">
      <ErrorText error={forge.error} />
      {forge.loading && !forge.data && <Spinner label="Looking up the forge" />}
      {forge.data && <ForgeGate forge={forge.data.info} hasToken={forge.data.hasToken} />}
      {usable && forge.data?.info && (
        <>
          <div className="rf-toolbar">
            <span className="rf-mono rf-muted">{forge.data.info.project_path}</span>
            <OpenLink url={forge.data.info.web_url} label="Open project" />
            <input className="rf-input rf-grow" type="search" value={filter} onChange={(e) => setFilter(e.target.value)} placeholder={`Filter ${noun.long}s`} aria-label={`Filter ${noun.long}s`} />
            <Button small onClick={mrs.reload} busy={mrs.loading}>
              Reload
            </Button>
            <Button small variant="primary" onClick={() => setCreating(true)} disabled={creating}>
              New {noun.short}
            </Button>
          </div>
          {merged && (
            <Notice tone="ok" onDismiss={() => setMerged(null)}>
              Merged #{merged.number}. {merged.url && <OpenLink url={merged.url} label="Open it in the browser" />}
            </Notice>
          )}
          {creating && (
            <CreateForm
              repoPath={repoPath}
              noun={noun}
              onCancel={() => setCreating(false)}
              onCreated={(mr) => {
                setCreating(false);
                setCreated(mr);
                setSelected(mr.number);
                mrs.reload();
              }}
            />
          )}
          <ErrorText error={mrs.error} />
          {mrs.loading && !mrs.data && <Spinner label={`Loading ${noun.long}s`} />}
          {mrs.data && list.length === 0 && !current && <EmptyState title={filter ? `No ${noun.long} matches` : `No open ${noun.long}s`} />}
          {(list.length > 0 || current) && (
            <div className="rf-split">
              <ul className="rf-list" aria-label={`Open ${noun.long}s`}>
                {list.map((m) => (
                  <li key={m.number} className={`rf-row${m.number === selected ? ' rf-row-selected' : ''}`}>
                    <button type="button" className="rf-pick" aria-pressed={m.number === selected} onClick={() => setSelected(m.number)}>
                      <span className="rf-row-title">
                        <span className="rf-muted">#{m.number}</span>
                        <span>{m.title}</span>
                        {m.draft && <Badge tone="warn">draft</Badge>}
                        {m.has_conflicts && <Badge tone="danger">conflicts</Badge>}
                      </span>
                      <span className="rf-row-meta">
                        {m.author} · {m.source_branch} → {m.target_branch} · updated {when(m.updated_at)}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
              {current ? (
                <Details
                  key={current.number}
                  repoPath={repoPath}
                  mr={current}
                  noun={noun}
                  onMerged={(url) => {
                    setMerged({ number: current.number, url });
                    setSelected(null);
                    mrs.reload();
                  }}
                />
              ) : (
                <EmptyState title={`Pick a ${noun.long}`}>Its discussion, approvals and pipeline are shown here.</EmptyState>
              )}
            </div>
          )}
        </>
      )}
    </div>
  );
}
