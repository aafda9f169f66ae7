// Sticky notes: the repository's own, or every one kept in any repository (and the free ones),
// written, edited and taken away here. The list is read again after each change, so what is
// shown is what was stored.
import { useState, type FormEvent } from 'react';
import { filesApi } from '../../api/commands';
import type { Sticky } from '../../api/types';
import { Button, EmptyState, ErrorText } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { LoadError, Panel } from './parts';

export const DEFAULT_COLOR = '#fde68a';

/** A new sticky for the repository; the native side gives it its id and time stamps. */
export function newSticky(repoPath: string, body: string, color: string): Sticky {
  return { id: '', body, color, x: 0, y: 0, w: 240, h: 160, created_ts: 0, updated_ts: 0, repo_path: repoPath, anchor: null };
}

function repoName(path: string | null | undefined): string {
  if (!path) return 'no repository';
  return path.replace(/\/+$/, '').split('/').pop() || path;
}

export function StickiesSection({ repoPath }: { repoPath: string }) {
  const [everywhere, setEverywhere] = useState(false);
  const list = useAsync(() => (everywhere ? filesApi.stickyList() : filesApi.stickyForRepo(repoPath)), [repoPath, everywhere]);
  const action = useAction();
  // A removed sticky takes its row along: the next sticky's Remove, else the field for a new one.
  const focus = useRowFocus('section[aria-label="Stickies"]');
  const [body, setBody] = useState('');
  const [color, setColor] = useState(DEFAULT_COLOR);
  const [editing, setEditing] = useState<{ id: string; body: string } | null>(null);

  const change = async (work: () => Promise<unknown>) => {
    const ok = await action.run(work);
    await list.reload();
    return ok;
  };
  const add = async (e: FormEvent) => {
    e.preventDefault();
    if (!body.trim()) return;
    if (await change(() => filesApi.stickyUpsert(newSticky(repoPath, body.trim(), color)))) setBody('');
  };
  const remove = async (s: Sticky) => {
    const pressed = focus.note();
    await change(() => filesApi.stickyRemove(s.id));
    focus.settle(pressed);
  };
  const save = async (s: Sticky) => {
    if (!editing || !editing.body.trim()) return;
    if (await change(() => filesApi.stickyUpsert({ ...s, body: editing.body.trim() }))) setEditing(null);
  };

  return (
    <Panel
      title="Stickies"
      busy={list.loading || action.busy}
      count={list.data?.length}
      actions={
        <label className="fl-muted">
          <input type="checkbox" checked={everywhere} onChange={(e) => setEverywhere(e.target.checked)} /> All stickies
        </label>
      }
    >
      <LoadError what="the stickies" state={list} />
      <form className="fl-form" onSubmit={(e) => void add(e)} aria-label="Add a sticky">
        <textarea className="qm-input fl-grow" rows={2} value={body} onChange={(e) => setBody(e.target.value)} placeholder="A note for this repository" aria-label="New sticky" />
        <input type="color" className="fl-color" value={color} onChange={(e) => setColor(e.target.value)} aria-label="Sticky colour" />
        <Button small type="submit" variant="primary" disabled={!body.trim() || action.busy}>
          Add sticky
        </Button>
      </form>
      <ErrorText error={action.error ? `The sticky could not be changed: ${action.error.replace(/\.$/, '')}.` : null} />
      {list.data &&
        (list.data.length === 0 ? (
          <EmptyState title={everywhere ? 'No stickies anywhere' : 'No stickies for this repository'} />
        ) : (
          <ul className="fl-stickies" aria-label="Stickies">
            {list.data.map((s) => {
              const mine = editing?.id === s.id;
              return (
                <li key={s.id} className="fl-sticky" style={{ background: s.color || DEFAULT_COLOR }}>
                  {everywhere && (
                    <span className="fl-sticky-repo" title={s.repo_path ?? undefined}>
                      {repoName(s.repo_path)}
                    </span>
                  )}
                  {mine ? (
                    <textarea
                      className="qm-input"
                      rows={3}
                      value={editing.body}
                      onChange={(e) => setEditing({ id: s.id, body: e.target.value })}
                      aria-label="Sticky text"
                      autoFocus
                    />
                  ) : (
                    <p className="fl-pre fl-sticky-body">{s.body}</p>
                  )}
                  <div className="fl-sticky-actions">
                    {mine ? (
                      <>
                        <Button small variant="primary" disabled={!editing.body.trim() || action.busy} onClick={() => void save(s)}>
                          Save
                        </Button>
                        <Button small variant="ghost" onClick={() => setEditing(null)}>
                          Cancel
                        </Button>
                      </>
                    ) : (
                      <>
                        <Button small variant="ghost" disabled={action.busy} aria-label={`Edit sticky ${s.body}`} onClick={() => setEditing({ id: s.id, body: s.body })}>
                          Edit
                        </Button>
                        <Button small variant="ghost" disabled={action.busy} aria-label={`Remove sticky ${s.body}`} onClick={() => void remove(s)}>
                          Remove
                        </Button>
                      </>
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
        ))}
    </Panel>
  );
}
