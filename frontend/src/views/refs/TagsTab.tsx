// The tags of one repository: create (light or annotated), delete, push one or all to a
// remote, and delete one on a remote. Pushes pass the push gate on the native side; its
// refusal and git's own output are shown as they come. The list draws only the rows in view:
// a clone of a long-lived project has a thousand tags and more.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { defaultRemote, refsApi } from '../../api/refs';
import type { GitOutput, TagInfo } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, useConfirm, VirtualList } from '../../components/ui';
import { relativeTime } from '../../lib/format';
import { Check, GitOutputView, matchesFilter, Notice, useActions, useLoad, useReloadOnChange } from './shared';
import { AiChangelogDialog } from './AiChangelogDialog';
import { ReleaseBlockersPanel } from './ReleaseBlockersPanel';

/** A tag row's height: its name line and one line of what it holds. */
export const tagRowHeight = 56;

/** The first line of a tag message (its subject), for a row of one line. */
export function messageSubject(message: string | null): string | null {
  const text = message?.trim();
  if (!text) return null;
  const end = text.indexOf('\n');
  return (end < 0 ? text : text.slice(0, end)).trim();
}

export function TagsTab({ repoPath }: { repoPath: string }) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const tags = useLoad(() => refsApi.tags(repoPath), [repoPath]);
  const remotes = useLoad(async () => (await refsApi.repoStatus(repoPath)).remotes, [repoPath]);
  useReloadOnChange(repoPath, tags.reload);
  const actions = useActions();
  const confirm = useConfirm();
  const [filter, setFilter] = useState('');
  const [chosenRemote, setChosenRemote] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [revision, setRevision] = useState('');
  const [annotated, setAnnotated] = useState(false);
  const [message, setMessage] = useState('');
  const [output, setOutput] = useState<{ title: string; out: GitOutput } | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [changelog, setChangelog] = useState(false);

  // A tag deleted from the keyboard takes its row and the button pressed with it: the focus goes
  // to the row now in its place (else the one before, else the new tag's name field) once the list
  // read again is drawn, rather than to the page.
  const nameRef = useRef<HTMLInputElement>(null);
  const [refocus, setRefocus] = useState<{ from: Element; neighbour: string | null; before: TagInfo[] | null } | null>(null);
  useEffect(() => {
    if (!refocus || tags.loading || tags.data === refocus.before) return;
    setRefocus(null);
    const a = document.activeElement;
    // Only a focus that was lost or is still on the button pressed; one moved elsewhere stays.
    if (a && a !== document.body && a !== refocus.from && a.isConnected && !a.matches(':disabled')) return;
    const rows = [...(scroller?.querySelectorAll<HTMLElement>('[data-tag]') ?? [])];
    (rows.find((r) => r.dataset.tag === refocus.neighbour) ?? nameRef.current)?.focus();
  }, [refocus, tags.data, tags.loading, scroller]);
  const pressed = () => {
    const a = document.activeElement;
    return a instanceof HTMLButtonElement && scroller?.contains(a) ? a : null;
  };

  const remoteList = remotes.data ?? [];
  const remote = chosenRemote ?? defaultRemote(remoteList);

  const create = async (e: FormEvent) => {
    e.preventDefault();
    const tag = name.trim();
    if (!tag) return;
    const ok = await actions.run('create', async () => {
      setOutput(null);
      setDone(null);
      await refsApi.tagCreate(repoPath, tag, revision.trim() || null, annotated ? message : null, annotated);
      setDone(`Created the tag ${tag}.`);
      tags.reload();
    });
    if (ok) {
      setName('');
      setRevision('');
      setMessage('');
    }
  };

  const remoteRun = (key: string, title: string, work: () => Promise<GitOutput>) =>
    actions.run(key, async () => {
      setOutput(null);
      setDone(null);
      const out = await work();
      setOutput({ title, out });
    });

  const deleteLocal = async (t: TagInfo) => {
    const from = pressed();
    // The row after the deleted one among those shown (else the one before).
    const at = list.findIndex((r) => r.name === t.name);
    const neighbour = list[at + 1] ?? list[at - 1] ?? null;
    const yes = await confirm({
      title: `Delete the tag ${t.name}?`,
      message: 'The tag is removed from this repository. Copies already pushed to a remote stay there.',
      confirmLabel: 'Delete',
      danger: true,
    });
    if (!yes) return;
    await actions.run(`delete:${t.name}`, async () => {
      setOutput(null);
      await refsApi.tagDelete(repoPath, t.name);
      setDone(`Deleted the tag ${t.name}.`);
      if (from) setRefocus({ from, neighbour: neighbour?.name ?? null, before: tags.data });
      tags.reload();
    });
  };

  const deleteRemote = async (t: TagInfo) => {
    if (!remote) return;
    const yes = await confirm({
      title: `Delete ${t.name} on ${remote}?`,
      message: `The tag is removed from the remote ${remote} for everyone who fetches from it.`,
      confirmLabel: 'Delete on remote',
      danger: true,
    });
    if (yes) await remoteRun(`unpush:${t.name}`, `Delete ${t.name} on ${remote}`, () => refsApi.tagDeleteRemote(repoPath, remote, t.name));
  };

  const list = (tags.data ?? []).filter((t) => matchesFilter(filter, t.name, t.message, t.last_commit_summary));
  const idle = actions.busy === null;

  return (
    <div className="rf-tab" aria-label="Tags" ref={setScroller}>
      <form className="rf-form" onSubmit={create} aria-label="New tag">
        <input className="rf-input rf-input-mono" value={name} onChange={(e) => setName(e.target.value)} placeholder="v1.2.0" aria-label="Tag name" ref={nameRef} />
        <input
          className="rf-input rf-input-mono"
          value={revision}
          onChange={(e) => setRevision(e.target.value)}
          placeholder="HEAD"
          aria-label="Commit to tag (blank for the current one)"
        />
        <Check checked={annotated} onChange={setAnnotated}>
          Annotated
        </Check>
        {annotated && (
          <input className="rf-input rf-grow" value={message} onChange={(e) => setMessage(e.target.value)} placeholder="Tag message" aria-label="Tag message" />
        )}
        <Button type="submit" variant="primary" disabled={!name.trim() || !idle} busy={actions.busy === 'create'}>
          Create tag
        </Button>
      </form>

      {done && (
        <Notice tone="ok" onDismiss={() => setDone(null)}>
          {done}
        </Notice>
      )}
      {output && <GitOutputView title={output.title} out={output.out} />}
      <ErrorText error={actions.error} />

      <div className="rf-toolbar">
        <input className="rf-input rf-grow" type="search" value={filter} onChange={(e) => setFilter(e.target.value)} placeholder="Filter tags" aria-label="Filter tags" />
        {remoteList.length > 0 && remote && (
          <>
            <label className="rf-check">
              Remote
              <select className="rf-select" value={remote} onChange={(e) => setChosenRemote(e.target.value)} aria-label="Remote for tags">
                {remoteList.map((r) => (
                  <option key={r.name} value={r.name}>
                    {r.name}
                  </option>
                ))}
              </select>
            </label>
            <Button small disabled={!idle} busy={actions.busy === 'push-all'} onClick={() => remoteRun('push-all', `Push all tags to ${remote}`, () => refsApi.tagPush(repoPath, remote, ''))}>
              Push all tags
            </Button>
          </>
        )}
        <Button small onClick={tags.reload} busy={tags.loading}>
          Reload
        </Button>
        <Button small variant="ghost" onClick={() => setChangelog(true)}>
          Changelog with AI…
        </Button>
      </div>
      {changelog && (
        <AiChangelogDialog
          repoPath={repoPath}
          refs={(tags.data ?? []).map((t) => t.name)}
          from={tags.data?.[0]?.name ?? ''}
          onClose={() => setChangelog(false)}
        />
      )}

      <ErrorText error={tags.error} />
      {tags.loading && !tags.data && <Spinner label="Loading tags" />}
      {tags.data && list.length === 0 && <EmptyState title={filter ? 'No tag matches' : 'No tags yet'} />}
      {list.length > 0 && (
        <VirtualList
          items={list}
          rowHeight={tagRowHeight}
          itemKey={(t) => t.name}
          label="Tag list"
          className="rf-list rf-vlist"
          scroller={scroller}
          renderRow={(t) => (
            <div role="listitem" className="rf-row" data-tag={t.name} tabIndex={-1}>
              <div className="rf-row-main">
                <div className="rf-row-title">
                  <span className="rf-mono">{t.name}</span>
                  {t.is_annotated && <Badge tone="info">annotated</Badge>}
                  <span className="rf-mono rf-muted">{t.target_oid.slice(0, 8)}</span>
                </div>
                <div className="rf-row-meta" title={t.message?.trim() || undefined}>
                  {[
                    messageSubject(t.message),
                    t.last_commit_summary,
                    t.tagger_name,
                    t.tagger_timestamp !== null ? relativeTime(t.tagger_timestamp) : null,
                  ]
                    .filter(Boolean)
                    .join(' · ')}
                </div>
              </div>
              <div className="rf-row-actions">
                {remote && (
                  <>
                    <Button
                      small
                      disabled={!idle}
                      busy={actions.busy === `push:${t.name}`}
                      aria-label={`Push ${t.name} to ${remote}`}
                      onClick={() => remoteRun(`push:${t.name}`, `Push ${t.name} to ${remote}`, () => refsApi.tagPush(repoPath, remote, t.name))}
                    >
                      Push
                    </Button>
                    <Button small variant="ghost" disabled={!idle} busy={actions.busy === `unpush:${t.name}`} aria-label={`Delete on ${remote}: ${t.name}`} onClick={() => deleteRemote(t)}>
                      Delete on {remote}…
                    </Button>
                  </>
                )}
                <Button small variant="danger" disabled={!idle} busy={actions.busy === `delete:${t.name}`} aria-label={`Delete ${t.name}`} onClick={() => deleteLocal(t)}>
                  Delete…
                </Button>
              </div>
            </div>
          )}
        />
      )}
      <ReleaseBlockersPanel repoPath={repoPath} />
    </div>
  );
}
