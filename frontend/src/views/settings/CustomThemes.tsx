// Custom themes: the saved ones with the active one marked, an editor with a preview of the style
// sheet (shown as text), and a bundle to export or import.
import { useState } from 'react';
import { themesApi, type CustomTheme, type CustomThemeStore } from '../../api/access';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { applyCustomTheme } from '../../lib/customTheme';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

interface Draft {
  id: string;
  name: string;
  variables: string; // "--name: value" a line
  author: string;
  created_ts: number;
}

const empty: Draft = { id: '', name: '', variables: '--accent: #3b82f6', author: '', created_ts: 0 };

function toTheme(d: Draft): CustomTheme {
  const variables: Record<string, string> = {};
  for (const line of d.variables.split('\n')) {
    if (!line.trim()) continue;
    const at = line.indexOf(':');
    const key = (at < 0 ? line : line.slice(0, at)).trim();
    variables[key] = at < 0 ? '' : line.slice(at + 1).trim();
  }
  return { id: d.id, name: d.name, variables, author: d.author.trim() || null, created_ts: d.created_ts, updated_ts: 0 };
}

function toDraft(t: CustomTheme): Draft {
  return {
    id: t.id,
    name: t.name,
    variables: Object.entries(t.variables)
      .map(([k, v]) => `${k}: ${v}`)
      .join('\n'),
    author: t.author ?? '',
    created_ts: t.created_ts,
  };
}

export function CustomThemes() {
  const store = useAsync(() => themesApi.list(), []);
  const [draft, setDraft] = useState<Draft>(empty);
  const [preview, setPreview] = useState<string | null>(null);
  const [bundle, setBundle] = useState('');
  const [merge, setMerge] = useState(true);
  const { busy, error, run } = useAction();

  const took = (next: CustomThemeStore) => {
    store.set(next);
    applyCustomTheme(next);
  };
  const reload = async () => took(await themesApi.list());

  const s = store.data;
  return (
    <>
      <h2 className="settings-h2">Custom themes</h2>
      {!s ? (
        store.error ? <ErrorText error={store.error} /> : <Spinner />
      ) : s.themes.length === 0 ? (
        <p className="settings-muted">No custom themes yet.</p>
      ) : (
        <ul className="settings-list" aria-label="Custom themes">
          {s.themes.map((t) => (
            <li key={t.id} className="settings-list-item">
              <strong>{t.name}</strong>
              <span className="settings-muted">{Object.keys(t.variables).length} variables</span>
              {s.active_id === t.id && <Badge tone="ok">Active</Badge>}
              <Button small disabled={busy} onClick={() => setDraft(toDraft(t))}>
                Edit
              </Button>
              {s.active_id === t.id ? (
                <Button small disabled={busy} onClick={() => void run(async () => took(await themesApi.setActive(null)))}>
                  Stop using
                </Button>
              ) : (
                <Button small disabled={busy} onClick={() => void run(async () => took(await themesApi.setActive(t.id)))}>
                  Set active
                </Button>
              )}
              <Button small variant="ghost" disabled={busy} onClick={() => void run(async () => (await themesApi.remove(t.id), await reload()))}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <div className="settings-row settings-wrap" role="group" aria-label="Edit a theme">
        <Field label="Theme id">
          <input aria-label="Theme id" value={draft.id} onChange={(e) => setDraft({ ...draft, id: e.target.value })} />
        </Field>
        <Field label="Theme name">
          <input aria-label="Theme name" value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
        </Field>
        <Field label="Author">
          <input aria-label="Author" value={draft.author} onChange={(e) => setDraft({ ...draft, author: e.target.value })} />
        </Field>
        <Field label="Variables" hint="One --name: value a line.">
          <textarea
            aria-label="Variables"
            rows={3}
            value={draft.variables}
            onChange={(e) => setDraft({ ...draft, variables: e.target.value })}
          />
        </Field>
        <Button disabled={busy} onClick={() => void run(async () => setPreview(await themesApi.preview(toTheme(draft))))}>
          Preview
        </Button>
        <Button
          variant="primary"
          disabled={busy}
          onClick={() =>
            void run(async () => {
              await themesApi.save(toTheme(draft));
              await reload();
            })
          }
        >
          Save theme
        </Button>
      </div>
      {preview !== null && (
        <pre className="settings-preview" aria-label="Theme preview">
          {preview}
        </pre>
      )}
      <div className="settings-row settings-wrap">
        <Field label="Theme bundle">
          <textarea aria-label="Theme bundle" rows={3} value={bundle} onChange={(e) => setBundle(e.target.value)} />
        </Field>
        <label>
          <input type="checkbox" checked={merge} onChange={(e) => setMerge(e.target.checked)} /> Merge with the saved themes
        </label>
        <Button disabled={busy} onClick={() => void run(async () => setBundle(await themesApi.exportJson()))}>
          Export
        </Button>
        <Button disabled={busy || !bundle.trim()} onClick={() => void run(async () => took(await themesApi.importJson(bundle, merge)))}>
          Import
        </Button>
      </div>
      <ErrorText error={error} />
    </>
  );
}
