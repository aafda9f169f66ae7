// The desk: touch-bar buttons, deck buttons, window modes and the widget's repositories. These
// are stored configurations only: this machine drives no touch bar or deck hardware, so the
// section shows and edits what is stored, and the widget's rows as they are now.
import { useRef, useState, type FormEvent } from 'react';
import { deskApi } from '../../api/commands';
import type { ModeFlags, StreamDeckButton, WidgetRepoRow } from '../../api/types';
import { Button, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync, type AsyncState } from '../../lib/useAsync';

export function DeskSection() {
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Desk</h2>
      <p className="settings-muted">
        Stored layouts for a touch bar and a button deck, and how the window may show itself. Quillmoor keeps these settings; it does not
        drive any touch bar or deck hardware from here.
      </p>
      <TouchBar />
      <DeckButtons />
      <WindowModes />
    </div>
  );
}

/** The list with the element at `i` moved by `by` places; unchanged when that leaves the list. */
export function moved<T>(list: T[], i: number, by: number): T[] {
  const j = i + by;
  if (i < 0 || i >= list.length || j < 0 || j >= list.length) return list;
  const next = [...list];
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}

function TouchBar() {
  const items = useAsync(() => deskApi.touchBarGet(), []);
  const change = useAction();
  // A removed button takes its row along: the next row's Remove, else the field to add one.
  const focus = useRowFocus('section[aria-labelledby="desk-touch-bar"]');
  const [item, setItem] = useState('');
  const list = items.data ?? [];

  const store = (next: string[]) => change.run(async () => items.set(await deskApi.touchBarSet(next)));
  // A moved button's row is drawn anew in its new place: the keyboard follows it there, on the
  // same way to move it while that way is open, else the other.
  const rows = useRef<HTMLOListElement>(null);
  const move = (i: number, by: number) => {
    const name = list[i];
    const way = (dir: 'up' | 'down') =>
      [...(rows.current?.children[i + by]?.querySelectorAll('button') ?? [])].find(
        (b) => b.getAttribute('aria-label') === `Move ${name} ${dir}` && !b.disabled,
      ) ?? null;
    return change.run(async () => items.set(await deskApi.touchBarSet(moved(list, i, by))), {
      then: () => (by < 0 ? way('up') ?? way('down') : way('down') ?? way('up')),
    });
  };
  const remove = async (i: number) => {
    const pressed = focus.note();
    await store(list.filter((_, k) => k !== i));
    focus.settle(pressed);
  };
  const add = async (e: FormEvent) => {
    e.preventDefault();
    const text = item.trim();
    if (!text) return;
    if (await store([...list, text])) setItem('');
  };

  return (
    <section aria-labelledby="desk-touch-bar">
      <h3 id="desk-touch-bar" className="settings-h3">
        Touch bar
      </h3>
      {items.loading && !items.data ? (
        <Spinner label="Reading the touch bar" />
      ) : (
        <ol className="settings-list" aria-label="Touch bar buttons" ref={rows}>
          {list.length === 0 && <li className="settings-muted settings-none">No touch bar buttons.</li>}
          {list.map((name, i) => (
            <li key={`${i}-${name}`} className="settings-list-item">
              <span className="mono settings-grow">{name}</span>
              <Button small variant="ghost" disabled={change.busy || i === 0} onClick={() => void move(i, -1)} aria-label={`Move ${name} up`}>
                Up
              </Button>
              <Button
                small
                variant="ghost"
                disabled={change.busy || i === list.length - 1}
                onClick={() => void move(i, 1)}
                aria-label={`Move ${name} down`}
              >
                Down
              </Button>
              <Button small variant="ghost" disabled={change.busy} onClick={() => void remove(i)} aria-label={`Remove ${name}`}>
                Remove
              </Button>
            </li>
          ))}
        </ol>
      )}
      <ErrorText error={items.error} />
      <form className="settings-form settings-row" aria-label="Add a touch bar button" onSubmit={(e) => void add(e)}>
        <Field label="Touch bar button" hint="The command the button stands for, e.g. fetch-all.">
          <input value={item} onChange={(e) => setItem(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={change.busy} disabled={!item.trim() || !items.data}>
          Add button
        </Button>
      </form>
      <ErrorText error={change.error} />
    </section>
  );
}

type ButtonDraft = { id: string; label: string; command: string; icon: string };
const emptyButton: ButtonDraft = { id: '', label: '', command: '', icon: '' };

function DeckButtons() {
  const buttons = useAsync(() => deskApi.deckList(), []);
  const change = useAction();
  const exporting = useAction();
  const focus = useRowFocus('section[aria-labelledby="desk-deck"]');
  const confirm = useConfirm();
  const [draft, setDraft] = useState<ButtonDraft>(emptyButton);
  const [exported, setExported] = useState<string | null>(null);
  const list = buttons.data ?? [];

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const button: StreamDeckButton = {
      id: draft.id,
      label: draft.label.trim(),
      command_id: draft.command.trim(),
      icon: draft.icon.trim() || null,
    };
    const ok = await change.run(async () => {
      const stored = await deskApi.deckUpsert(button);
      buttons.set(list.some((b) => b.id === stored.id) ? list.map((b) => (b.id === stored.id ? stored : b)) : [...list, stored]);
    });
    if (ok) setDraft(emptyButton);
  };

  const remove = async (b: StreamDeckButton) => {
    const pressed = focus.note();
    if (!(await confirm({ title: `Remove ${b.label}?`, message: 'The button goes from the stored deck layout.', confirmLabel: 'Remove' }))) return;
    await change.run(async () => {
      await deskApi.deckRemove(b.id);
      buttons.set(list.filter((x) => x.id !== b.id));
      if (draft.id === b.id) setDraft(emptyButton);
    });
    focus.settle(pressed);
  };

  const exportAll = () =>
    void exporting.run(async () => {
      setExported(null);
      setExported(await deskApi.deckExport());
    });

  return (
    <section aria-labelledby="desk-deck">
      <h3 id="desk-deck" className="settings-h3">
        Deck buttons
      </h3>
      {buttons.loading && !buttons.data ? (
        <Spinner label="Reading the deck buttons" />
      ) : (
        <ul className="settings-list" aria-label="Deck buttons">
          {list.length === 0 && <li className="settings-muted settings-none">No deck buttons.</li>}
          {list.map((b) => (
            <li key={b.id} className="settings-list-item">
              <span className="settings-grow">
                <span className="settings-strong">{b.label}</span> <span className="mono settings-muted">{b.command_id}</span>
                {b.icon && <span className="settings-muted"> · icon {b.icon}</span>}
              </span>
              <Button
                small
                disabled={change.busy}
                onClick={() => setDraft({ id: b.id, label: b.label, command: b.command_id, icon: b.icon ?? '' })}
                aria-label={`Edit ${b.label}`}
              >
                Edit
              </Button>
              <Button small variant="ghost" disabled={change.busy} onClick={() => void remove(b)} aria-label={`Remove ${b.label}`}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={buttons.error} />
      <form className="settings-form settings-card" aria-label={draft.id ? 'Edit deck button' : 'Add a deck button'} onSubmit={(e) => void save(e)}>
        <div className="settings-row">
          <Field label="Button label">
            <input value={draft.label} onChange={(e) => setDraft({ ...draft, label: e.target.value })} />
          </Field>
          <Field label="Command">
            <input value={draft.command} onChange={(e) => setDraft({ ...draft, command: e.target.value })} spellCheck={false} />
          </Field>
          <Field label="Icon" hint="Optional.">
            <input value={draft.icon} onChange={(e) => setDraft({ ...draft, icon: e.target.value })} spellCheck={false} />
          </Field>
        </div>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={change.busy} disabled={!draft.label.trim() || !draft.command.trim()}>
            {draft.id ? 'Save button' : 'Add deck button'}
          </Button>
          {draft.id && (
            <Button disabled={change.busy} onClick={() => setDraft(emptyButton)}>
              Cancel
            </Button>
          )}
        </div>
      </form>
      <ErrorText error={change.error} />
      <div className="settings-row">
        <Button busy={exporting.busy} disabled={!buttons.data} onClick={exportAll}>
          Export deck
        </Button>
        {exported !== null && <span className="settings-muted">The stored layout as JSON; nothing was written to disk.</span>}
      </div>
      <ErrorText error={exporting.error} />
      {exported !== null && (
        <Field label="Exported deck">
          <textarea className="mono" readOnly rows={Math.min(12, exported.split('\n').length)} value={exported} />
        </Field>
      )}
    </section>
  );
}

const modeLabels: [keyof Omit<ModeFlags, 'widget_repos'>, string][] = [
  ['mini_mode_on', 'Mini mode'],
  ['pip_status_on', 'Floating status'],
  ['widget_mode_on', 'Widget'],
];

function WindowModes() {
  const modes = useAsync(() => deskApi.windowModesGet(), []);
  const widget = useAsync(() => deskApi.widgetSnapshot(), []);
  const change = useAction();
  const focus = useRowFocus('section[aria-labelledby="desk-modes"]');
  const [repo, setRepo] = useState('');
  const flags = modes.data;

  const store = (next: ModeFlags) =>
    change.run(async () => {
      modes.set(await deskApi.windowModesSet(next));
      if (next.widget_repos !== flags?.widget_repos) void widget.reload();
    });
  const removeRepo = async (i: number) => {
    if (!flags) return;
    const pressed = focus.note();
    await store({ ...flags, widget_repos: flags.widget_repos.filter((_, k) => k !== i) });
    focus.settle(pressed);
  };
  const add = async (e: FormEvent) => {
    e.preventDefault();
    const path = repo.trim();
    if (!flags || !path) return;
    if (await store({ ...flags, widget_repos: [...flags.widget_repos, path] })) setRepo('');
  };

  return (
    <section aria-labelledby="desk-modes">
      <h3 id="desk-modes" className="settings-h3">
        Window modes
      </h3>
      {modes.loading && !flags && <Spinner label="Reading the window modes" />}
      <ErrorText error={modes.error} />
      {flags && (
        <>
          <div className="settings-row">
            {modeLabels.map(([key, label]) => (
              <span key={key} className="settings-check">
                <Toggle label={label} checked={flags[key]} disabled={change.busy} onChange={(on) => void store({ ...flags, [key]: on })} />
                {label}
              </span>
            ))}
          </div>
          <ul className="settings-list" aria-label="Widget repositories">
            {flags.widget_repos.length === 0 && <li className="settings-muted settings-none">The widget shows no repositories.</li>}
            {flags.widget_repos.map((path, i) => (
              <li key={`${i}-${path}`} className="settings-list-item">
                <span className="mono settings-grow">{path}</span>
                <Button
                  small
                  variant="ghost"
                  disabled={change.busy}
                  onClick={() => void removeRepo(i)}
                  aria-label={`Remove ${path} from the widget`}
                >
                  Remove
                </Button>
              </li>
            ))}
          </ul>
          <form className="settings-form settings-row" aria-label="Add a widget repository" onSubmit={(e) => void add(e)}>
            <Field label="Widget repository" hint="The full path of a repository.">
              <input value={repo} onChange={(e) => setRepo(e.target.value)} spellCheck={false} placeholder="/home/me/code/project" />
            </Field>
            <Button type="submit" busy={change.busy} disabled={!repo.trim()}>
              Add repository
            </Button>
          </form>
        </>
      )}
      <ErrorText error={change.error} />
      <WidgetRows state={widget} />
    </section>
  );
}

function WidgetRows({ state }: { state: AsyncState<WidgetRepoRow[]> }) {
  const rows = state.data;
  return (
    <div aria-label="Widget snapshot" role="region">
      <div className="settings-row">
        <span className="settings-strong settings-grow">What the widget shows now</span>
        <Button small busy={state.loading} onClick={() => void state.reload()}>
          Refresh
        </Button>
      </div>
      <ErrorText error={state.error} />
      {rows && rows.length === 0 && <p className="settings-muted">No widget repository opens: add one above.</p>}
      {rows && rows.length > 0 && (
        <ul className="settings-list" aria-label="Widget rows">
          {rows.map((r, i) => (
            <li key={`${i}-${r.repo_path}`} className={`settings-list-item${r.error ? ' settings-wrap' : ''}`}>
              <span className="mono settings-grow">{r.repo_path}</span>
              <span className="mono">{r.branch ?? 'no branch'}</span>
              {/* A refused row says why in place of counts it could not make. */}
              {r.error ? (
                <ErrorText error={r.error} />
              ) : (
                <span className="settings-muted">
                  {`${r.dirty === 0 ? 'clean' : plural(r.dirty, 'changed path')} · ${r.ahead} ahead · ${r.behind} behind`}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
