// A GraphQL document sent as one account to its forge (GitHub or GitLab), with variables, and the
// queries kept for later. Whatever status the forge answers is shown with its data and errors.
import { useRef, useState } from 'react';
import { api } from '../../api/commands';
import type { ForgeAccount, GraphQlRunResult, GraphQlSavedQuery } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { useRowFocus } from '../../lib/rowFocus';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { providerLabel } from './forgeShared';
import { toolError } from './tools/toolShared';

/** The variables box as the value sent: empty is none; anything else must be a JSON object. */
export function parseVariables(text: string): { value: unknown } | { error: string } {
  if (!text.trim()) return { value: null };
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return { error: 'The variables must be a JSON object, like {"login": "ann"}.' };
    return { value };
  } catch (e) {
    return { error: `The variables are not valid JSON (${e instanceof Error ? e.message : String(e)}). Correct them or empty the box.` };
  }
}

const pretty = (v: unknown) => JSON.stringify(v, null, 2);

export function GraphqlConsole({ account }: { account: ForgeAccount }) {
  const saved = useAsync(() => api.graphqlSavedList(), []);
  const run = useAction();
  const keep = useAction();
  const confirm = useConfirm();
  // A deleted query takes its Delete button along: the focus goes to the Delete of the query now in
  // its place (else the one before), else to the name a query is saved under.
  const rowFocus = useRowFocus('.forge-section');
  const nameField = useRef<HTMLInputElement>(null);
  const [name, setName] = useState('');
  const [query, setQuery] = useState('query {\n  viewer {\n    login\n  }\n}\n');
  const [variables, setVariables] = useState('');
  const [result, setResult] = useState<GraphQlRunResult | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const offered = account.provider === 'github' || account.provider === 'gitlab';

  const send = () => {
    const vars = parseVariables(variables);
    if ('error' in vars) {
      run.setError(vars.error);
      return;
    }
    setResult(null);
    void run.run(async () => setResult(await api.graphqlRun(account.id, query, vars.value)));
  };

  const save = () => {
    setNote(null);
    void keep.run(async () => {
      const q = await api.graphqlSave(name.trim(), query, variables.trim() ? variables : null, account.provider);
      await saved.reload();
      setNote(`Saved "${q.name}".`);
    });
  };

  const open = (q: GraphQlSavedQuery) => {
    setName(q.name);
    setQuery(q.query);
    setVariables(q.variables);
    setResult(null);
    setNote(null);
  };

  const remove = async (q: GraphQlSavedQuery) => {
    const pressed = rowFocus.note();
    if (!(await confirm({ title: `Delete "${q.name}"?`, message: 'The saved query is removed.', confirmLabel: 'Delete', danger: true }))) return;
    setNote(null);
    await keep.run(async () => {
      await api.graphqlDelete(q.id);
      await saved.reload();
    });
    rowFocus.settle(pressed, nameField.current);
  };

  const ok = result && result.status >= 200 && result.status < 300 && (result.errors === null || result.errors === undefined);
  return (
    <section className="forge-section" aria-label="GraphQL console">
      {!offered && (
        <p className="forge-muted">{`GraphQL is offered for GitHub and GitLab accounts; ${account.label || account.id} is on ${providerLabel(account.provider)}. Choose another account above.`}</p>
      )}
      <div className="forge-row">
        <span className="forge-muted">Saved queries</span>
        {saved.loading && !saved.data && <Spinner small label="Reading the saved queries" />}
      </div>
      <ErrorText error={saved.error} />
      {saved.data && saved.data.length === 0 && <p className="forge-muted">None saved yet.</p>}
      {saved.data && saved.data.length > 0 && (
        <ul className="forge-list" aria-label="Saved queries">
          {saved.data.map((q) => (
            <li key={q.id} className="forge-item forge-row">
              <Button small variant="ghost" onClick={() => open(q)} aria-label={`Open ${q.name}`}>
                {q.name}
              </Button>
              <Badge>{providerLabel(q.provider)}</Badge>
              <span className="forge-grow" />
              <Button small variant="ghost" disabled={keep.busy} onClick={() => void remove(q)} aria-label={`Delete ${q.name}`}>
                Delete
              </Button>
            </li>
          ))}
        </ul>
      )}
      <Field label="Query">
        <textarea className="forge-code" value={query} onChange={(e) => setQuery(e.target.value)} spellCheck={false} />
      </Field>
      <Field label="Variables (JSON)" hint="Optional, e.g. {&quot;login&quot;: &quot;ann&quot;}">
        <textarea className="forge-code forge-code-short" rows={3} value={variables} onChange={(e) => setVariables(e.target.value)} spellCheck={false} />
      </Field>
      <div className="forge-row">
        <Button variant="primary" busy={run.busy} disabled={!query.trim() || !offered} onClick={send}>
          Run
        </Button>
        <Field label="Name">
          <input ref={nameField} value={name} onChange={(e) => setName(e.target.value)} placeholder="Name to save under" />
        </Field>
        <Button busy={keep.busy} disabled={!name.trim() || !query.trim()} onClick={save}>
          Save query
        </Button>
        {note && (
          <span className="forge-muted" role="status">
            {note}
          </span>
        )}
      </div>
      <ErrorText error={keep.error} />
      <ErrorText error={run.error && !run.error.startsWith('The variables') ? toolError(run.error) : run.error} />
      {result && (
        <div className="forge-form" aria-label="Answer">
          <div className="forge-row">
            <Badge tone={ok ? 'ok' : 'danger'}>{`HTTP ${result.status}`}</Badge>
            {result.errors !== null && result.errors !== undefined && <span className="forge-muted">The forge reported errors; see below.</span>}
          </div>
          {result.data !== null && result.data !== undefined && (
            <pre className="forge-output" aria-label="Data">
              {pretty(result.data)}
            </pre>
          )}
          {result.errors !== null && result.errors !== undefined && (
            <pre className="forge-output" aria-label="Errors">
              {pretty(result.errors)}
            </pre>
          )}
          {(result.data === null || result.data === undefined) && (result.errors === null || result.errors === undefined) && (
            <p className="forge-muted">{`The forge answered ${result.status} with no data. Check the query and the account's token.`}</p>
          )}
        </div>
      )}
    </section>
  );
}
