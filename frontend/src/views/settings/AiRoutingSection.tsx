// AI routing: which provider and model answer each feature, and the providers tried in turn when
// the routed one fails. The rules are edited here and saved whole; a check shows which provider a
// feature would use under the saved rules.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { api } from '../../api/commands';
import type {
  AiProviderId,
  AiProviderKind,
  AiRoutingResolution,
  FallbackLink,
  ProviderModelCatalogEntry,
  RoutingConfig,
  RoutingRule,
} from '../../api/types';
import { Button, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { PROVIDERS, providerById, providerByKind, providerLabel } from './aiCatalog';

function move<T>(list: T[], from: number, to: number): T[] {
  if (to < 0 || to >= list.length) return list;
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

function blankToNull(text: string | null | undefined): string | null {
  const t = (text ?? '').trim();
  return t ? t : null;
}

/** The configuration to save, trimmed, or the first problem found in it. */
export function cleanRouting(cfg: RoutingConfig): { cfg: RoutingConfig } | { problem: string } {
  const rules: RoutingRule[] = [];
  for (const [i, r] of cfg.rules.entries()) {
    const feature = r.feature.trim();
    if (!feature) return { problem: `Rule ${i + 1} needs the name of the feature it routes.` };
    const model = r.model.trim();
    if (!model) return { problem: `Rule ${i + 1} needs a model.` };
    rules.push({ feature, provider: r.provider, model, note: blankToNull(r.note) });
  }
  const fallback_chain: FallbackLink[] = [];
  for (const [i, l] of cfg.fallback_chain.entries()) {
    const model = l.model.trim();
    if (!model) return { problem: `Fallback ${i + 1} needs a model.` };
    fallback_chain.push({ provider: l.provider, model, base_url: blankToNull(l.base_url) });
  }
  return { cfg: { rules, fallback_chain } };
}

// The model a provider is set to in the picker, as a suggestion for a new row.
function suggestedModel(models: ProviderModelCatalogEntry[] | undefined, kind: AiProviderKind): string {
  const id = providerByKind(kind)?.id;
  const entry = models?.find((m) => m.id === id);
  return entry ? entry.selected || entry.provider_default : '';
}

function ProviderSelect({ value, onChange, label }: { value: AiProviderKind; onChange: (k: AiProviderKind) => void; label: string }) {
  const known = PROVIDERS.some((p) => p.kind === value);
  return (
    <select className="qm-input" aria-label={label} value={value} onChange={(e) => onChange(e.target.value as AiProviderKind)}>
      {!known && <option value={value}>{value}</option>}
      {PROVIDERS.map((p) => (
        <option key={p.kind} value={p.kind}>
          {p.display}
        </option>
      ))}
    </select>
  );
}

// One column of an editable table: its heading and the cell of a row, given the row's 1-based
// number, the function that changes it and what a row is called ("rule", for field labels).
interface Column<T> {
  head: string;
  cell: (row: T, n: number, set: (patch: Partial<T>) => void, what: string) => ReactNode;
}

function textCell<T>(field: keyof T & string, name: string, opts: { mono?: boolean; list?: string; placeholder?: string } = {}) {
  return (row: T, n: number, set: (patch: Partial<T>) => void, what: string): ReactNode => (
    <input
      className={`qm-input${opts.mono ? ' mono' : ''}`}
      list={opts.list}
      placeholder={opts.placeholder}
      aria-label={`${name} of ${what} ${n}`}
      value={(row[field] as string | null | undefined) ?? ''}
      onChange={(e) => set({ [field]: e.target.value } as Partial<T>)}
    />
  );
}

// The provider column; a model still at the old provider's suggestion follows the new provider.
function providerCell<T extends { provider: AiProviderKind; model: string }>(models: ProviderModelCatalogEntry[] | undefined) {
  return (row: T, n: number, set: (patch: Partial<T>) => void, what: string): ReactNode => (
    <ProviderSelect
      label={`Provider of ${what} ${n}`}
      value={row.provider}
      onChange={(provider) => {
        const untouched = !row.model.trim() || row.model === suggestedModel(models, row.provider);
        set({ provider, model: untouched ? suggestedModel(models, provider) : row.model } as Partial<T>);
      }}
    />
  );
}

// A list edited as a table: rows changed in place, moved up and down, removed and added.
function RowsEditor<T>({
  title,
  hint,
  what,
  tableLabel,
  empty,
  rows,
  onChange,
  blank,
  columns,
}: {
  title: string;
  hint?: string;
  what: string;
  tableLabel: string;
  empty: string;
  rows: T[];
  onChange: (rows: T[]) => void;
  blank: () => T;
  columns: Column<T>[];
}) {
  // A removed row takes its ✕ along: the ✕ of the row now in its place (else the one before), else
  // Add once the table is empty and gone.
  const focus = useRowFocus('.ai-table');
  const addButton = useRef<HTMLButtonElement>(null);
  const remove = (i: number) => {
    const pressed = focus.note();
    onChange(rows.filter((_, j) => j !== i));
    focus.settle(pressed, addButton.current);
  };
  return (
    <>
      <h3 className="settings-h3">{title}</h3>
      {hint && <p className="settings-muted ai-small">{hint}</p>}
      {rows.length === 0 ? (
        <p className="settings-muted settings-none">{empty}</p>
      ) : (
        <table className="ai-table" aria-label={tableLabel}>
          <thead>
            <tr>
              {columns.map((c) => (
                <th key={c.head}>{c.head}</th>
              ))}
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => {
              const n = i + 1;
              const set = (patch: Partial<T>) => onChange(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
              return (
                <tr key={i}>
                  {columns.map((c) => (
                    <td key={c.head}>{c.cell(row, n, set, what)}</td>
                  ))}
                  <td className="ai-table-actions">
                    <Button small variant="ghost" aria-label={`Move ${what} ${n} up`} title="Move up" disabled={i === 0} onClick={() => onChange(move(rows, i, i - 1))}>
                      ↑
                    </Button>
                    <Button
                      small
                      variant="ghost"
                      aria-label={`Move ${what} ${n} down`}
                      title="Move down"
                      disabled={i === rows.length - 1}
                      onClick={() => onChange(move(rows, i, i + 1))}
                    >
                      ↓
                    </Button>
                    <Button small variant="ghost" aria-label={`Remove ${what} ${n}`} title="Remove" onClick={() => remove(i)}>
                      ✕
                    </Button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <div>
        <Button small ref={addButton} onClick={() => onChange([...rows, blank()])}>
          Add {what}
        </Button>
      </div>
    </>
  );
}

export function AiRoutingSection() {
  const loaded = useAsync(() => api.aiRoutingGet(), []);
  // Only suggestions for the model fields: routing works without them.
  const models = useAsync(() => api.aiProviderModels(), []);
  const [draft, setDraft] = useState<RoutingConfig | null>(null);
  const [saved, setSaved] = useState(false);
  const save = useAction();

  useEffect(() => {
    if (loaded.data) setDraft(loaded.data);
  }, [loaded.data]);

  if (!draft) {
    return (
      <>
        <h2 className="settings-h2">AI routing</h2>
        {loaded.error ? (
          <>
            <ErrorText error={loaded.error} />
            <div>
              <Button small onClick={() => void loaded.reload()}>
                Read again
              </Button>
            </div>
          </>
        ) : (
          <Spinner label="Reading the routing rules" />
        )}
      </>
    );
  }

  const dirty = JSON.stringify(draft) !== JSON.stringify(loaded.data);
  const edit = (next: RoutingConfig) => {
    setSaved(false);
    save.setError(null);
    setDraft(next);
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const clean = cleanRouting(draft);
    if ('problem' in clean) {
      save.setError(clean.problem);
      return;
    }
    void save.run(async () => {
      try {
        const stored = await api.aiRoutingSet(clean.cfg);
        loaded.set(stored);
        setDraft(stored);
        setSaved(true);
      } catch (err) {
        throw `${String(err)} Nothing was saved; change the rules and save again.`;
      }
    });
  };

  return (
    <>
      <form onSubmit={submit} aria-label="AI routing" className="ai-detail">
        <h2 className="settings-h2">AI routing</h2>
        <p className="settings-muted">
          A rule sends one feature (such as commit messages or reviews) to a provider and model; the first rule naming a feature
          wins, whatever the letter case. Features without a rule use the provider chosen where they run.
        </p>
        <datalist id="ai-route-models">
          {[...new Set((models.data ?? []).flatMap((m) => m.options))].map((o) => (
            <option key={o} value={o} />
          ))}
        </datalist>

        <RowsEditor<RoutingRule>
          title="Rules"
          what="rule"
          tableLabel="Routing rules"
          empty="No rules: every feature uses its own provider."
          rows={draft.rules}
          onChange={(rules) => edit({ ...draft, rules })}
          blank={() => ({ feature: '', provider: 'open_ai', model: suggestedModel(models.data, 'open_ai'), note: null })}
          columns={[
            { head: 'Feature', cell: textCell('feature', 'Feature') },
            { head: 'Provider', cell: providerCell(models.data) },
            { head: 'Model', cell: textCell('model', 'Model', { mono: true, list: 'ai-route-models' }) },
            { head: 'Note', cell: textCell('note', 'Note') },
          ]}
        />
        <RowsEditor<FallbackLink>
          title="Fallback chain"
          hint="When a routed request fails because the provider is busy, down or unreachable, these are tried in this order."
          what="fallback"
          tableLabel="Fallback chain"
          empty="No fallback: a failed request fails."
          rows={draft.fallback_chain}
          onChange={(fallback_chain) => edit({ ...draft, fallback_chain })}
          blank={() => ({ provider: 'open_ai', model: suggestedModel(models.data, 'open_ai'), base_url: null })}
          columns={[
            { head: 'Provider', cell: providerCell(models.data) },
            { head: 'Model', cell: textCell('model', 'Model', { mono: true, list: 'ai-route-models' }) },
            { head: 'Address (optional)', cell: textCell('base_url', 'Address', { mono: true, placeholder: "the provider's own" }) },
          ]}
        />

        <div className="settings-row">
          <Button variant="primary" type="submit" busy={save.busy} disabled={!dirty}>
            Save routing
          </Button>
          <Button disabled={!dirty || save.busy} onClick={() => edit(loaded.data!)}>
            Discard changes
          </Button>
          {saved && !dirty && (
            <span className="settings-muted" role="status">
              Routing saved.
            </span>
          )}
        </div>
        <ErrorText error={save.error} />
      </form>
      <RouteCheck models={models.data} unsaved={dirty} />
    </>
  );
}

function RouteCheck({ models, unsaved }: { models: ProviderModelCatalogEntry[] | undefined; unsaved: boolean }) {
  const [feature, setFeature] = useState('');
  const [provider, setProvider] = useState<AiProviderId>('openai');
  const [model, setModel] = useState('');
  const [result, setResult] = useState<{ feature: string; res: AiRoutingResolution } | null>(null);
  const { busy, error, run } = useAction();
  const entry = models?.find((m) => m.id === provider);
  const fallbackModel = entry ? entry.selected || entry.provider_default : '';

  const check = () => {
    const f = feature.trim();
    void run(async () => {
      setResult(null);
      const res = await api.aiRoutingResolve({
        feature: f || null,
        default_provider: provider,
        default_model: model.trim() || fallbackModel,
        default_base_url: null,
      });
      setResult({ feature: f, res });
    });
  };

  return (
    <div className="settings-card" aria-label="Check a route" role="group">
      <h3 className="settings-h3">Check a feature's route</h3>
      {unsaved && <p className="settings-muted ai-small">The check uses the saved rules; save your changes first.</p>}
      <div className="ai-inline">
        <input className="qm-input" aria-label="Feature to check" placeholder="feature, e.g. commit" value={feature} onChange={(e) => setFeature(e.target.value)} />
        <span className="ai-small">otherwise</span>
        <select className="qm-input" aria-label="Provider without a rule" value={provider} onChange={(e) => setProvider(e.target.value as AiProviderId)}>
          {PROVIDERS.map((p) => (
            <option key={p.id} value={p.id}>
              {p.display}
            </option>
          ))}
        </select>
        <input className="qm-input mono" aria-label="Model without a rule" placeholder={fallbackModel} value={model} onChange={(e) => setModel(e.target.value)} />
        <Button small busy={busy} onClick={check}>
          Check
        </Button>
      </div>
      {result && (
        <p role="status" className="ai-small">
          {result.res.rule_matched !== null
            ? `${result.feature} goes to ${providerLabel(result.res.provider)}, model ${result.res.model}, by the rule for "${result.res.rule_matched}".`
            : `${result.feature ? `No rule for ${result.feature}: ` : 'Without a feature: '}${providerById(result.res.provider)?.display ?? result.res.provider}, model ${result.res.model}.`}
        </p>
      )}
      <ErrorText error={error} />
    </div>
  );
}
