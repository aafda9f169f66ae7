// A repository's own notes, kept outside the repository: todos, a dated journal, links to its
// documentation, bookmarks into its files and commits, launchers that open an address made for
// this repository, and pinned files. Every list is read from the notes file and read again after
// each change, so what is shown is what was stored.
import { useState, type FormEvent, type ReactNode } from 'react';
import { api, notesApi } from '../../api/commands';
import type { NoteBookmarkKind } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { errorText, fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync, type AsyncState } from '../../lib/useAsync';
import './notes.css';

/** Today as YYYY-MM-DD in local time: the day a journal entry is filed under by default. */
export function todayText(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** "1700000000" (Unix seconds as text) as a date, or nothing when it does not read. */
function createdTitle(created: string): string | undefined {
  const n = Number(created);
  return Number.isFinite(n) && n > 0 ? `Added ${fullDate(n)}` : undefined;
}

function Section<T>({
  title,
  what,
  list,
  busy,
  error,
  children,
  form,
}: {
  title: string;
  /** The list's name inside a sentence: "the todos". */
  what: string;
  list: AsyncState<T[]>;
  busy: boolean;
  error: string | null;
  children: (items: T[]) => ReactNode;
  form: ReactNode;
}) {
  const items = list.data;
  return (
    <section className="nt-section" aria-label={title}>
      <h3 className="nt-heading">
        {title}
        {items && items.length > 0 && <span className="nt-count">{items.length}</span>}
        {(list.loading || busy) && <Spinner small label={`Working on ${what}`} />}
      </h3>
      {list.error && (
        <div className="nt-load-error">
          <ErrorText error={`${what[0].toUpperCase()}${what.slice(1)} could not be read: ${list.error.replace(/\.$/, '')}. Press Try again.`} />
          <Button small onClick={() => void list.reload()}>
            Try again
          </Button>
        </div>
      )}
      {form}
      <ErrorText error={error} />
      {items && children(items)}
    </section>
  );
}

/** Runs one change of a list, then reads the list again whether it worked or not. */
function useChange(list: { reload: () => Promise<void> }, failure: string) {
  const action = useAction();
  // The list's controls are disabled while it runs, and a removed row takes its button along.
  const focus = useRowFocus('.nt-section');
  // `cleared` empties the form once the change is done, before the focus is placed.
  const run = async (work: () => Promise<unknown>, cleared?: () => void) => {
    const pressed = focus.note();
    const ok = await action.run(work);
    if (ok) cleared?.();
    await list.reload();
    focus.settle(pressed);
    return ok;
  };
  const error = action.error ? `${failure}: ${action.error.replace(/\.$/, '')}.` : null;
  return { busy: action.busy, error, run, setError: action.setError };
}

function TodoSection({ repoPath }: { repoPath: string }) {
  const list = useAsync(() => notesApi.todoList(repoPath), [repoPath]);
  const change = useChange(list, 'The todo could not be changed');
  const [text, setText] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!text.trim()) return;
    await change.run(() => notesApi.todoAdd(repoPath, text.trim()), () => setText(''));
  };
  const open = list.data?.filter((t) => !t.done).length ?? 0;
  return (
    <Section
      title="Todos"
      what="the todos"
      list={list}
      busy={change.busy}
      error={change.error}
      form={
        <form className="nt-form" onSubmit={(e) => void submit(e)} aria-label="Add a todo">
          <input className="qm-input nt-grow" value={text} onChange={(e) => setText(e.target.value)} placeholder="What is left to do here" aria-label="New todo" />
          <Button small type="submit" variant="primary" disabled={!text.trim() || change.busy}>
            Add todo
          </Button>
        </form>
      }
    >
      {(items) =>
        items.length === 0 ? (
          <EmptyState title="No todos" />
        ) : (
          <>
            <p className="nt-muted">{open === 0 ? 'All done.' : `${open} open`}</p>
            <ul className="nt-list" aria-label="Todos">
              {items.map((t) => (
                <li key={t.id} className={`nt-row${t.done ? ' nt-done' : ''}`} title={createdTitle(t.created)}>
                  <label className="nt-grow">
                    <input type="checkbox" checked={t.done} disabled={change.busy} onChange={() => void change.run(() => notesApi.todoToggle(repoPath, t.id))} />{' '}
                    {t.text}
                  </label>
                  <Button small variant="ghost" disabled={change.busy} aria-label={`Remove todo ${t.text}`} onClick={() => void change.run(() => notesApi.todoRemove(repoPath, t.id))}>
                    Remove
                  </Button>
                </li>
              ))}
            </ul>
          </>
        )
      }
    </Section>
  );
}

function JournalSection({ repoPath }: { repoPath: string }) {
  const list = useAsync(() => notesApi.journalList(repoPath), [repoPath]);
  const change = useChange(list, 'The journal could not be changed');
  const [date, setDate] = useState(todayText);
  const [text, setText] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!text.trim() || !date) return;
    await change.run(() => notesApi.journalAdd(repoPath, date, text.trim()), () => setText(''));
  };
  return (
    <Section
      title="Journal"
      what="the journal"
      list={list}
      busy={change.busy}
      error={change.error}
      form={
        <form className="nt-form" onSubmit={(e) => void submit(e)} aria-label="Add a journal entry">
          <input className="qm-input" type="date" value={date} onChange={(e) => setDate(e.target.value)} aria-label="Day of the entry" />
          <textarea className="qm-input nt-grow" rows={2} value={text} onChange={(e) => setText(e.target.value)} placeholder="What happened, what was decided" aria-label="Journal entry" />
          <Button small type="submit" variant="primary" disabled={!text.trim() || !date || change.busy}>
            Add entry
          </Button>
        </form>
      }
    >
      {(items) =>
        items.length === 0 ? (
          <EmptyState title="No journal entries" />
        ) : (
          <ul className="nt-list" aria-label="Journal">
            {items.map((j) => (
              <li key={j.id} className="nt-row" title={createdTitle(j.created)}>
                <span className="nt-date">{j.date}</span>
                <span className="nt-grow nt-pre">{j.text}</span>
                <Button small variant="ghost" disabled={change.busy} aria-label={`Remove journal entry of ${j.date}`} onClick={() => void change.run(() => notesApi.journalRemove(repoPath, j.id))}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )
      }
    </Section>
  );
}

/** Opens an address in the desktop's browser; a failure is shown with what to do instead. */
function useOpen() {
  const [error, setError] = useState<string | null>(null);
  const open = async (address: () => Promise<string>) => {
    setError(null);
    let url = '';
    try {
      url = await address();
      await api.openUrl(url);
    } catch (e) {
      const copy = url ? ` Copy ${url} into a browser instead.` : '';
      setError(`The address could not be opened: ${errorText(e).replace(/\.$/, '')}.${copy}`);
    }
  };
  return { error, open };
}

/** What sets a list of labelled addresses (links, launchers) apart from the other. */
interface AddressKind {
  title: string;
  what: string;
  /** The singular in labels and messages: "link", "launcher". */
  noun: string;
  list: (repo: string) => Promise<{ id: number; label: string; url: string }[]>;
  add: (repo: string, label: string, url: string) => Promise<unknown>;
  remove: (repo: string, id: number) => Promise<unknown>;
  /** The address to open for a stored one (a launcher fills in its placeholders). */
  resolve: (url: string, repo: string) => Promise<string>;
  labelHint: string;
  urlHint: string;
  urlTitle?: string;
  empty: ReactNode;
}

const linkKind: AddressKind = {
  title: 'Links',
  what: 'the links',
  noun: 'link',
  list: notesApi.docLinkList,
  add: notesApi.docLinkAdd,
  remove: notesApi.docLinkRemove,
  resolve: async (url) => url,
  labelHint: 'Design notes',
  urlHint: 'https://…',
  empty: null,
};

const launcherKind: AddressKind = {
  title: 'Launchers',
  what: 'the launchers',
  noun: 'launcher',
  list: notesApi.launcherList,
  add: notesApi.launcherAdd,
  remove: notesApi.launcherRemove,
  resolve: (url, repo) => notesApi.launcherUrlResolve(url, repo),
  labelHint: 'CI board',
  urlHint: 'https://ci.example/{repo}/{branch}',
  urlTitle: '{repo}, {branch} and {commit} are filled in when the launcher is opened',
  empty: <>An address may hold {'{repo}'}, {'{branch}'} and {'{commit}'}; they are filled in when it opens.</>,
};

function AddressSection({ repoPath, kind }: { repoPath: string; kind: AddressKind }) {
  const list = useAsync(() => kind.list(repoPath), [repoPath, kind]);
  const change = useChange(list, `The ${kind.noun} could not be changed`);
  const opener = useOpen();
  const [label, setLabel] = useState('');
  const [url, setUrl] = useState('');
  const Noun = `${kind.noun[0].toUpperCase()}${kind.noun.slice(1)}`;
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!label.trim() || !url.trim()) return;
    await change.run(
      () => kind.add(repoPath, label.trim(), url.trim()),
      () => {
        setLabel('');
        setUrl('');
      },
    );
  };
  return (
    <Section
      title={kind.title}
      what={kind.what}
      list={list}
      busy={change.busy}
      error={change.error ?? opener.error}
      form={
        <form className="nt-form" onSubmit={(e) => void submit(e)} aria-label={`Add a ${kind.noun}`}>
          <input className="qm-input" value={label} onChange={(e) => setLabel(e.target.value)} placeholder={kind.labelHint} aria-label={`${Noun} label`} />
          <input
            className="qm-input nt-grow nt-mono"
            value={url}
            onChange={(e) => setUrl(e.target.value)}
            placeholder={kind.urlHint}
            aria-label={`${Noun} address`}
            title={kind.urlTitle}
          />
          <Button small type="submit" variant="primary" disabled={!label.trim() || !url.trim() || change.busy}>
            Add {kind.noun}
          </Button>
        </form>
      }
    >
      {(items) =>
        items.length === 0 ? (
          <EmptyState title={`No ${kind.noun}s`}>{kind.empty}</EmptyState>
        ) : (
          <ul className="nt-list" aria-label={kind.title}>
            {items.map((l) => (
              <li key={l.id} className="nt-row">
                <span className="nt-grow">
                  {l.label} <span className="nt-muted nt-mono">{l.url}</span>
                </span>
                <Button small aria-label={`Open ${kind.noun} ${l.label}`} onClick={() => void opener.open(() => kind.resolve(l.url, repoPath))}>
                  Open
                </Button>
                <Button small variant="ghost" disabled={change.busy} aria-label={`Remove ${kind.noun} ${l.label}`} onClick={() => void change.run(() => kind.remove(repoPath, l.id))}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )
      }
    </Section>
  );
}

const bookmarkKinds: { id: NoteBookmarkKind; label: string; placeholder: string }[] = [
  { id: 'file', label: 'File', placeholder: 'src/main.cpp' },
  { id: 'hunk', label: 'Change', placeholder: 'src/main.cpp' },
  { id: 'commit', label: 'Commit', placeholder: 'commit id' },
];

/** A line number as typed: null when empty, NaN when it is not a whole number from 1 up. */
export function lineOf(text: string): number | null {
  const t = text.trim();
  if (!t) return null;
  return /^\d+$/.test(t) && Number(t) >= 1 && Number(t) <= 0xffffffff ? Number(t) : NaN;
}

function BookmarkSection({ repoPath }: { repoPath: string }) {
  const list = useAsync(() => notesApi.bookmarkList(repoPath), [repoPath]);
  const change = useChange(list, 'The bookmark could not be changed');
  const [kind, setKind] = useState<NoteBookmarkKind>('file');
  const [target, setTarget] = useState('');
  const [line, setLine] = useState('');
  const [note, setNote] = useState('');
  const lineValue = kind === 'commit' ? null : lineOf(line);
  const lineBad = Number.isNaN(lineValue);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!target.trim() || lineBad) return;
    await change.run(
      () => notesApi.bookmarkAdd(repoPath, kind, target.trim(), lineValue, note.trim()),
      () => {
        setTarget('');
        setLine('');
        setNote('');
      },
    );
  };
  const kindLabel = (k: string) => bookmarkKinds.find((b) => b.id === k)?.label ?? k;
  return (
    <Section
      title="Bookmarks"
      what="the bookmarks"
      list={list}
      busy={change.busy}
      error={change.error ?? (lineBad ? 'The line must be a whole number from 1 up, or empty.' : null)}
      form={
        <form className="nt-form" onSubmit={(e) => void submit(e)} aria-label="Add a bookmark">
          <select className="qm-input" value={kind} onChange={(e) => setKind(e.target.value as NoteBookmarkKind)} aria-label="Bookmark kind">
            {bookmarkKinds.map((k) => (
              <option key={k.id} value={k.id}>
                {k.label}
              </option>
            ))}
          </select>
          <input className="qm-input nt-grow nt-mono" value={target} onChange={(e) => setTarget(e.target.value)} placeholder={bookmarkKinds.find((k) => k.id === kind)?.placeholder} aria-label="Bookmark target" />
          {kind !== 'commit' && (
            <input className="qm-input nt-narrow" value={line} onChange={(e) => setLine(e.target.value)} placeholder="line" aria-label="Bookmark line" inputMode="numeric" />
          )}
          <input className="qm-input" value={note} onChange={(e) => setNote(e.target.value)} placeholder="note" aria-label="Bookmark note" />
          <Button small type="submit" variant="primary" disabled={!target.trim() || lineBad || change.busy}>
            Add bookmark
          </Button>
        </form>
      }
    >
      {(items) =>
        items.length === 0 ? (
          <EmptyState title="No bookmarks" />
        ) : (
          <ul className="nt-list" aria-label="Bookmarks">
            {items.map((b) => (
              <li key={b.id} className="nt-row" title={createdTitle(b.created)}>
                <span className="nt-kind">{kindLabel(b.kind)}</span>
                <span className="nt-mono">
                  {b.target}
                  {b.line !== null && `:${b.line}`}
                </span>
                <span className="nt-grow nt-muted">{b.note}</span>
                <Button small variant="ghost" disabled={change.busy} aria-label={`Remove bookmark ${b.target}`} onClick={() => void change.run(() => notesApi.bookmarkRemove(repoPath, b.id))}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )
      }
    </Section>
  );
}

function PinSection({ repoPath }: { repoPath: string }) {
  const list = useAsync(() => notesApi.pinList(repoPath), [repoPath]);
  const change = useChange(list, 'The pin could not be changed');
  const [file, setFile] = useState('');
  const name = file.trim();
  // The one command toggles: pinning a file that is already pinned would take it off instead.
  const already = !!name && (list.data ?? []).includes(name);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!name || already) return;
    await change.run(() => notesApi.pinToggle(repoPath, name), () => setFile(''));
  };
  return (
    <Section
      title="Pinned files"
      what="the pinned files"
      list={list}
      busy={change.busy}
      error={change.error}
      form={
        <form className="nt-form" onSubmit={(e) => void submit(e)} aria-label="Pin a file">
          <input className="qm-input nt-grow nt-mono" value={file} onChange={(e) => setFile(e.target.value)} placeholder="path/in/the/repository" aria-label="File to pin" />
          <Button small type="submit" variant="primary" disabled={!name || already || change.busy} title={already ? 'This file is pinned already' : undefined}>
            Pin
          </Button>
        </form>
      }
    >
      {(items) =>
        items.length === 0 ? (
          <EmptyState title="No pinned files" />
        ) : (
          <ul className="nt-list" aria-label="Pinned files">
            {items.map((f) => (
              <li key={f} className="nt-row">
                <span className="nt-grow nt-mono">{f}</span>
                <Button small variant="ghost" disabled={change.busy} aria-label={`Unpin ${f}`} onClick={() => void change.run(() => notesApi.pinToggle(repoPath, f))}>
                  Unpin
                </Button>
              </li>
            ))}
          </ul>
        )
      }
    </Section>
  );
}

export function NotesTab({ repoPath }: { repoPath: string }) {
  return (
    <div className="nt-view">
      <p className="nt-muted">Kept on this computer, outside the repository; nothing here is committed.</p>
      <div className="nt-columns">
        <TodoSection repoPath={repoPath} />
        <JournalSection repoPath={repoPath} />
        <AddressSection repoPath={repoPath} kind={linkKind} />
        <BookmarkSection repoPath={repoPath} />
        <AddressSection repoPath={repoPath} kind={launcherKind} />
        <PinSection repoPath={repoPath} />
      </div>
    </div>
  );
}
