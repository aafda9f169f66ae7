// The snippet library: pieces of text kept across repositories, with a language and tags, added,
// edited, removed and copied from here.
import { useState, type FormEvent } from 'react';
import { api, deskApi } from '../../api/commands';
import type { LibrarySnippet } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';

/** Tags typed with commas or spaces between them: trimmed, empty and repeated ones left out. */
export function parseTags(text: string): string[] {
  const out: string[] = [];
  for (const t of text.split(/[,\s]+/)) if (t && !out.includes(t)) out.push(t);
  return out;
}

type Draft = { id: string; created: number; title: string; language: string; tags: string; body: string };
const emptyDraft: Draft = { id: '', created: 0, title: '', language: '', tags: '', body: '' };

export function SnippetsSection() {
  const snippets = useAsync(() => deskApi.snippetList(), []);
  const change = useAction();
  // A removed snippet takes its Remove button along, and the list's buttons are disabled meanwhile.
  const focus = useRowFocus('.settings-section');
  const confirm = useConfirm();
  const [draft, setDraft] = useState<Draft>(emptyDraft);
  const [copied, setCopied] = useState<{ id: string; ok: boolean; text: string } | null>(null);
  const list = snippets.data ?? [];

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const snippet: LibrarySnippet = {
      id: draft.id,
      title: draft.title.trim(),
      language: draft.language.trim(),
      body: draft.body,
      tags: parseTags(draft.tags),
      created_ts: draft.created,
      updated_ts: 0,
    };
    const ok = await change.run(async () => {
      const stored = await deskApi.snippetUpsert(snippet);
      snippets.set(list.some((s) => s.id === stored.id) ? list.map((s) => (s.id === stored.id ? stored : s)) : [...list, stored]);
    });
    if (ok) setDraft(emptyDraft);
  };

  const remove = async (s: LibrarySnippet) => {
    const pressed = focus.note();
    if (!(await confirm({ title: `Remove ${s.title}?`, message: 'The snippet goes from the library.', confirmLabel: 'Remove', danger: true }))) return;
    await change.run(async () => {
      await deskApi.snippetRemove(s.id);
      snippets.set(list.filter((x) => x.id !== s.id));
      if (draft.id === s.id) setDraft(emptyDraft);
    });
    focus.settle(pressed);
  };

  const copy = async (s: LibrarySnippet) => {
    try {
      await api.copyText(s.body);
      setCopied({ id: s.id, ok: true, text: `Copied ${s.title}.` });
    } catch (e) {
      setCopied({ id: s.id, ok: false, text: `The clipboard refused the text (${errorText(e)}). Open the snippet with Edit to select it by hand.` });
    }
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Snippets</h2>
      <p className="settings-muted">Pieces of text you reuse in any repository.</p>
      {snippets.loading && !snippets.data ? (
        <Spinner label="Reading the snippets" />
      ) : (
        <ul className="settings-list" aria-label="Snippets">
          {list.length === 0 && <li className="settings-muted settings-none">No snippets yet.</li>}
          {list.map((s) => (
            <li key={s.id} className="settings-list-item">
              <span className="settings-grow">
                <span className="settings-strong">{s.title}</span> {s.language && <span className="settings-muted">{s.language}</span>}{' '}
                {s.tags.map((t) => (
                  <Badge key={t}>{t}</Badge>
                ))}
                <pre className="mono settings-muted">{s.body.length > 200 ? `${s.body.slice(0, 200)}…` : s.body}</pre>
                {copied?.id === s.id && (
                  <span className={copied.ok ? 'settings-muted' : 'qm-error'} role={copied.ok ? 'status' : 'alert'}>
                    {copied.text}
                  </span>
                )}
              </span>
              <Button small onClick={() => void copy(s)} aria-label={`Copy ${s.title}`}>
                Copy
              </Button>
              <Button
                small
                disabled={change.busy}
                onClick={() =>
                  setDraft({ id: s.id, created: s.created_ts, title: s.title, language: s.language, tags: s.tags.join(', '), body: s.body })
                }
                aria-label={`Edit ${s.title}`}
              >
                Edit
              </Button>
              <Button small variant="ghost" disabled={change.busy} onClick={() => void remove(s)} aria-label={`Remove ${s.title}`}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={snippets.error} />
      <form className="settings-form settings-card" aria-label={draft.id ? 'Edit snippet' : 'Add a snippet'} onSubmit={(e) => void save(e)}>
        <div className="settings-row">
          <Field label="Title">
            <input value={draft.title} onChange={(e) => setDraft({ ...draft, title: e.target.value })} />
          </Field>
          <Field label="Language" hint="Optional, e.g. bash.">
            <input value={draft.language} onChange={(e) => setDraft({ ...draft, language: e.target.value })} spellCheck={false} />
          </Field>
          <Field label="Tags" hint="Separated by commas.">
            <input value={draft.tags} onChange={(e) => setDraft({ ...draft, tags: e.target.value })} spellCheck={false} />
          </Field>
        </div>
        <Field label="Text">
          <textarea className="mono" rows={6} value={draft.body} onChange={(e) => setDraft({ ...draft, body: e.target.value })} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={change.busy} disabled={!draft.title.trim() || !draft.body}>
            {draft.id ? 'Save snippet' : 'Add snippet'}
          </Button>
          {draft.id && (
            <Button disabled={change.busy} onClick={() => setDraft(emptyDraft)}>
              Cancel
            </Button>
          )}
        </div>
      </form>
      <ErrorText error={change.error} />
    </div>
  );
}
