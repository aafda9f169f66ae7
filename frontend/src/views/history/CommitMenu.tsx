// What can be done with one commit of the history from its context menu: start a branch there,
// tag it, copy its id, or link it to an issue of a configured tracker. The menu opens by right
// click or from the keyboard (the context-menu key, Shift+F10) and is driven by the arrow keys;
// each write goes through the commands that other views hear of, so the branch and tag lists
// everywhere follow.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { gitOk } from '../../api/commands';
import type { CommitLinkResult, TrackerId, TrackerInfo } from '../../api/integrations';
import { refsApi } from '../../api/refs';
import { copyText } from '../../lib/clipboard';
import type { CheckoutResult, CommitInfo } from '../../api/types';
import { Button, Dialog, ErrorText, Field } from '../../components/ui';
import { ContextMenu, type MenuItem } from '../../components/ContextMenu';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { loadTrackerStatuses } from '../integrations/TrackersSection';
import { WebLink } from '../forge/tools/toolShared';
import { AiCommitsDialog } from './AiCommitsDialog';
import { AiRewordDialog } from './AiRewordDialog';
import { LinkIssueDialog } from './LinkIssueDialog';

/** The commit a menu was opened for and where (page coordinates of its top left corner). */
export type { MenuItem };

export interface MenuTarget {
  commit: CommitInfo;
  x: number;
  y: number;
}

/** A small form about one commit in a dialog: busy while it runs, the failure shown in it. */
function CommitForm({
  title,
  label,
  commit,
  nameLabel,
  placeholder,
  submitLabel,
  onSubmit,
  onClose,
  children,
}: {
  title: string;
  label: string;
  commit: CommitInfo;
  nameLabel: string;
  placeholder: string;
  submitLabel: string;
  /** Gets the trimmed name. */
  onSubmit: (name: string) => Promise<void>;
  onClose: () => void;
  children: ReactNode;
}) {
  const [name, setName] = useState('');
  const ready = name.trim() !== '';
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(name.trim());
    } catch (err) {
      setError(err);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title={title} onClose={onClose}>
      <form className="qm-commit-form" onSubmit={submit} aria-label={label}>
        <p className="qm-muted qm-commit-form-subject">{commit.summary}</p>
        <Field label={nameLabel}>
          <input className="qm-input" value={name} onChange={(e) => setName(e.target.value)} placeholder={placeholder} data-autofocus />
        </Field>
        {children}
        <ErrorText error={error} />
        <div className="qm-dialog-footer">
          <Button onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" disabled={!ready} busy={busy}>
            {submitLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

interface CommitDialogProps {
  repoPath: string;
  commit: CommitInfo;
  onDone: (note: Note) => void;
  onClose: () => void;
}

function BranchDialog({ repoPath, commit, onDone, onClose }: CommitDialogProps) {
  const [switchTo, setSwitchTo] = useState(false);
  const create = async (branch: string) => {
    const out = await refsApi.branchAt(repoPath, branch, commit.oid);
    if (!gitOk(out)) throw (out.stderr || out.stdout).trim() || `git ended with exit code ${out.exit_code ?? 'none'}.`;
    // The branch exists now whatever the switch does, so a failed switch is told, not thrown.
    let switched: CheckoutResult | null = null;
    let switchError: string | null = null;
    if (switchTo) {
      try {
        switched = await refsApi.checkout(repoPath, branch, false);
      } catch (err) {
        switchError = errorText(err);
      }
    }
    onDone({ kind: 'branch', branch, commit, switched, switchError });
  };
  return (
    <CommitForm
      title={`Branch from ${commit.short_oid}`}
      label="New branch at this commit"
      commit={commit}
      nameLabel="Branch name"
      placeholder="feature/name"
      submitLabel="Create branch"
      onSubmit={create}
      onClose={onClose}
    >
      <label className="qm-check">
        <input type="checkbox" checked={switchTo} onChange={(e) => setSwitchTo(e.target.checked)} /> Switch to it
      </label>
    </CommitForm>
  );
}

function TagDialog({ repoPath, commit, onDone, onClose }: CommitDialogProps) {
  const [message, setMessage] = useState('');
  const create = async (tag: string) => {
    // A message makes the tag annotated (with the tagger and date); without one it is a light tag.
    const annotated = message.trim() !== '';
    await refsApi.tagCreate(repoPath, tag, commit.oid, annotated ? message : null, annotated);
    onDone({ kind: 'tag', tag, commit });
  };
  return (
    <CommitForm
      title={`Tag ${commit.short_oid}`}
      label="New tag at this commit"
      commit={commit}
      nameLabel="Tag name"
      placeholder="v1.2.0"
      submitLabel="Create tag"
      onSubmit={create}
      onClose={onClose}
    >
      <Field label="Message" hint="With a message the tag is annotated; without one it is a light tag.">
        <textarea className="qm-input" rows={3} value={message} onChange={(e) => setMessage(e.target.value)} />
      </Field>
    </CommitForm>
  );
}

/** What the last action did, shown until dismissed or replaced. */
type Note =
  | { kind: 'branch'; branch: string; commit: CommitInfo; switched: CheckoutResult | null; switchError: string | null }
  | { kind: 'tag'; tag: string; commit: CommitInfo }
  | { kind: 'copied'; commit: CommitInfo }
  | { kind: 'reworded'; commit: CommitInfo; oid: string }
  | { kind: 'linked'; commit: CommitInfo; tracker: TrackerInfo; result: CommitLinkResult }
  | { kind: 'copy-failed'; commit: CommitInfo; error: string };

function NoteView({ note, onDismiss }: { note: Note; onDismiss: () => void }) {
  const failed = note.kind === 'copy-failed' || (note.kind === 'branch' && note.switchError !== null);
  let body;
  if (note.kind === 'branch') {
    body = (
      <>
        Created the branch <strong className="qm-mono">{note.branch}</strong> at {note.commit.short_oid}.
        {note.switched && <> Switched to it.</>}
        {note.switched?.stashed && (
          <>
            {' '}
            Uncommitted edits were in the way, so they were set aside in the stash list as “{note.switched.stashed}”.
          </>
        )}
        {note.switchError && <> It was not switched to: {note.switchError}</>}
      </>
    );
  } else if (note.kind === 'tag') {
    body = (
      <>
        Tagged {note.commit.short_oid} as <strong className="qm-mono">{note.tag}</strong>.
      </>
    );
  } else if (note.kind === 'reworded') {
    body = (
      <>
        The last commit has the new message now, as {note.oid.slice(0, 7)}.
      </>
    );
  } else if (note.kind === 'linked') {
    body = (
      <>
        Linked {note.commit.short_oid} to {note.result.issue_id} on {note.tracker.name}.
        {note.result.comment?.url && (
          <>
            {' '}
            <WebLink url={note.result.comment.url}>Open the comment</WebLink>
          </>
        )}
      </>
    );
  } else if (note.kind === 'copied') {
    body = <>Copied the id of {note.commit.short_oid} to the clipboard.</>;
  } else {
    body = (
      <>
        The clipboard refused the id ({note.error}). Select it here to copy it by hand:{' '}
        <code className="qm-mono qm-select-all">{note.commit.oid}</code>
      </>
    );
  }
  return (
    <div className={`qm-history-note${failed ? ' qm-history-note-bad' : ''}`} role={failed ? 'alert' : 'status'}>
      <span className="qm-history-note-text">{body}</span>
      <button type="button" className="qm-link" onClick={onDismiss} aria-label="Dismiss">
        Dismiss
      </button>
    </div>
  );
}

/**
 * The context menu of the history's commits with its dialogs and the note on the last result.
 * `target` opens the menu; `onClose` is told when it closes, and focus goes back where it was.
 */
export function CommitActions({
  repoPath,
  target,
  onClose,
  commits = [],
}: {
  repoPath: string;
  target: MenuTarget | null;
  onClose: () => void;
  /** The commits the list shows, newest first: the AI texts for several commits pick from them. */
  commits?: CommitInfo[];
}) {
  const [dialog, setDialog] = useState<{ kind: 'branch' | 'tag' | 'reword' | 'ai-commits' | 'link'; commit: CommitInfo } | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  // Which trackers have a token, asked again whenever the menu opens (one may have been set up
  // in Settings meanwhile); a tracker that cannot be asked counts as not configured.
  const trackerStates = useAsync(loadTrackerStatuses, []);
  const reloadTrackers = trackerStates.reload;
  const menuOpen = target !== null;
  useEffect(() => {
    if (menuOpen) void reloadTrackers();
  }, [menuOpen, reloadTrackers]);
  const configured = Object.entries(trackerStates.data ?? {})
    .filter(([, s]) => s.configured)
    .map(([id]) => id as TrackerId);
  const returnTo = useRef<HTMLElement | null>(null);
  if (target && !returnTo.current) returnTo.current = document.activeElement as HTMLElement | null;

  const closeMenu = () => {
    const back = returnTo.current;
    returnTo.current = null;
    onClose();
    back?.focus?.();
  };

  const copy = async (commit: CommitInfo) => {
    try {
      await copyText(commit.oid);
      setNote({ kind: 'copied', commit });
    } catch (e) {
      setNote({ kind: 'copy-failed', commit, error: errorText(e) });
    }
  };

  const done = (n: Note) => {
    setDialog(null);
    setNote(n);
  };

  return (
    <>
      {note && <NoteView note={note} onDismiss={() => setNote(null)} />}
      {target && (
        <ContextMenu
          label={`Commit ${target.commit.short_oid}`}
          x={target.x}
          y={target.y}
          onClose={closeMenu}
          items={[
            {
              label: 'Branch from here…',
              run: () => {
                closeMenu();
                setDialog({ kind: 'branch', commit: target.commit });
              },
            },
            {
              label: 'Tag here…',
              run: () => {
                closeMenu();
                setDialog({ kind: 'tag', commit: target.commit });
              },
            },
            {
              label: 'Reword with AI…',
              run: () => {
                closeMenu();
                setDialog({ kind: 'reword', commit: target.commit });
              },
            },
            {
              label: 'AI texts for several commits…',
              run: () => {
                closeMenu();
                setDialog({ kind: 'ai-commits', commit: target.commit });
              },
            },
            {
              label: 'Copy commit id',
              run: () => {
                closeMenu();
                void copy(target.commit);
              },
            },
            ...(configured.length > 0
              ? [
                  {
                    label: 'Link to issue…',
                    run: () => {
                      closeMenu();
                      setDialog({ kind: 'link', commit: target.commit });
                    },
                  },
                ]
              : []),
          ]}
        />
      )}
      {dialog?.kind === 'branch' && <BranchDialog repoPath={repoPath} commit={dialog.commit} onDone={done} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'tag' && <TagDialog repoPath={repoPath} commit={dialog.commit} onDone={done} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'reword' && (
        <AiRewordDialog
          repoPath={repoPath}
          commit={dialog.commit}
          onApplied={(oid) => done({ kind: 'reworded', commit: dialog.commit, oid })}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'link' && (
        <LinkIssueDialog
          commit={dialog.commit}
          configured={configured}
          onLinked={(tracker, result) => done({ kind: 'linked', commit: dialog.commit, tracker, result })}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'ai-commits' && (
        <AiCommitsDialog
          repoPath={repoPath}
          commits={aiPicks(commits, dialog.commit)}
          initial={[dialog.commit.oid]}
          onClose={() => setDialog(null)}
        />
      )}
    </>
  );
}

/** The commits offered for AI texts: the chosen one and the next older ones the list shows, up to 100. */
function aiPicks(commits: CommitInfo[], from: CommitInfo): CommitInfo[] {
  const at = commits.findIndex((c) => c.oid === from.oid);
  return at < 0 ? [from] : commits.slice(at, at + 100);
}
