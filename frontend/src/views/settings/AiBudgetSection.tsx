// AI spending limits: today's use (UTC) against the daily limits, the use since the program
// started, the warnings of the soft limits, and the limits themselves, per repository too.
import { useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { AiBudgetWarning, BudgetLimits, BudgetStatus } from '../../api/types';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useRepos } from '../../state/repos';
import { tokens, usd } from './aiCatalog';
import { useOnChange } from '../../lib/useOnChange';

// The limits the program starts with; also what the form offers when the budget cannot be read.
export const DEFAULT_LIMITS: BudgetLimits = {
  daily_tokens_soft: 500000,
  daily_tokens_hard: 2000000,
  daily_usd_soft: 5,
  daily_usd_hard: 20,
  session_tokens_hard: 500000,
  per_repo_daily_tokens_hard: {},
};

type CountKey = 'daily_tokens_soft' | 'daily_tokens_hard' | 'session_tokens_hard';
type MoneyKey = 'daily_usd_soft' | 'daily_usd_hard';

const FIELDS: { key: CountKey | MoneyKey; label: string; money: boolean }[] = [
  { key: 'daily_tokens_soft', label: 'Warn from this many tokens a day', money: false },
  { key: 'daily_tokens_hard', label: 'Stop at this many tokens a day', money: false },
  { key: 'daily_usd_soft', label: 'Warn from this much spent a day (US$)', money: true },
  { key: 'daily_usd_hard', label: 'Stop at this much spent a day (US$)', money: true },
  { key: 'session_tokens_hard', label: 'Stop at this many tokens since the program started', money: false },
];

type Draft = Record<CountKey | MoneyKey, string> & { repos: { repo: string; tokens: string }[] };

function toDraft(l: BudgetLimits): Draft {
  return {
    daily_tokens_soft: String(l.daily_tokens_soft),
    daily_tokens_hard: String(l.daily_tokens_hard),
    daily_usd_soft: String(l.daily_usd_soft),
    daily_usd_hard: String(l.daily_usd_hard),
    session_tokens_hard: String(l.session_tokens_hard),
    repos: Object.entries(l.per_repo_daily_tokens_hard).map(([repo, n]) => ({ repo, tokens: String(n) })),
  };
}

function wholeCount(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return Number.isSafeInteger(n) ? n : null;
}

/** The limits a draft stands for, or what is wrong with it. */
export function limitsFromDraft(d: Draft): { limits: BudgetLimits } | { problem: string } {
  const out: BudgetLimits = { ...DEFAULT_LIMITS, per_repo_daily_tokens_hard: {} };
  for (const f of FIELDS) {
    const text = d[f.key].trim();
    if (f.money) {
      const n = Number(text);
      if (text === '' || !Number.isFinite(n) || n < 0) return { problem: `"${f.label}" needs an amount of 0 or more, such as 5 or 2.50.` };
      out[f.key as MoneyKey] = n;
    } else {
      const n = wholeCount(text);
      if (n === null) return { problem: `"${f.label}" needs a whole number of 0 or more.` };
      out[f.key as CountKey] = n;
    }
  }
  for (const r of d.repos) {
    if (!r.repo) return { problem: 'Choose the repository of each repository limit.' };
    if (r.repo in out.per_repo_daily_tokens_hard) return { problem: 'Each repository may have one limit only.' };
    const n = wholeCount(r.tokens);
    if (n === null) return { problem: `The limit for ${r.repo} needs a whole number of tokens, 0 or more.` };
    out.per_repo_daily_tokens_hard[r.repo] = n;
  }
  return { limits: out };
}

export function AiBudgetSection() {
  const status = useAsync(() => api.aiBudgetStatus(), []);
  const [warning, setWarning] = useState<AiBudgetWarning | null>(null);
  const reset = useAction();
  // A request that passed a warning limit changed today's use: show it and read it again.
  useNativeEvent<AiBudgetWarning>('ai::budget-warning', (w) => {
    setWarning(w);
    void status.reload();
  });
  const s = status.data;

  return (
    <>
      <h2 className="settings-h2">AI spending limits</h2>
      <p className="settings-muted">
        Every AI request is counted before it is sent. A request that would pass a limit is refused; passing a warning limit
        only warns. Days are counted in UTC; amounts are estimates from the providers' prices.
      </p>
      {warning && (
        <div className="settings-card ai-warning" role="status">
          {warning.reason}
          {warning.feature ? ` (${warning.feature})` : ''}
        </div>
      )}
      <ErrorText error={status.error} />
      {!s && !status.error && <Spinner label="Reading the AI budget" />}
      {s && <Usage status={s} onReset={() => void reset.run(async () => status.set(await api.aiBudgetResetSession()))} resetting={reset.busy} />}
      <ErrorText error={reset.error} />
      {(s || status.error) && (
        <LimitsForm
          limits={s?.limits ?? DEFAULT_LIMITS}
          unreadable={!s}
          onSaved={(next) => {
            setWarning(null);
            status.set(next);
          }}
        />
      )}
    </>
  );
}

function Usage({ status: s, onReset, resetting }: { status: BudgetStatus; onReset: () => void; resetting: boolean }) {
  const { limits: l, today } = s;
  const repoRows = Object.entries(today.per_repo_tokens);
  return (
    <>
      {s.soft_breached_tokens && (
        <div className="settings-card ai-warning" role="status">
          Today's use has reached the warning limit of {tokens(l.daily_tokens_soft)} tokens. Requests go on until{' '}
          {tokens(l.daily_tokens_hard)}.
        </div>
      )}
      {s.soft_breached_usd && (
        <div className="settings-card ai-warning" role="status">
          Today's spending has reached the warning limit of {usd(l.daily_usd_soft)}. Requests go on until {usd(l.daily_usd_hard)}.
        </div>
      )}
      <h3 className="settings-h3">Today ({s.date}, UTC)</h3>
      <dl className="settings-facts" aria-label="AI use today">
        <dt>Tokens</dt>
        <dd>
          {tokens(today.tokens)} of {tokens(l.daily_tokens_hard)} · {tokens(Math.max(0, s.remaining_tokens_today))} left
        </dd>
        <dt>Spent</dt>
        <dd>
          {usd(today.usd)} of {usd(l.daily_usd_hard)} · {usd(Math.max(0, s.remaining_usd_today ?? 0))} left
        </dd>
        <dt>Requests</dt>
        <dd>{tokens(today.calls)}</dd>
        {repoRows.map(([repo, n]) => (
          <RepoUse key={repo} repo={repo} used={n} limit={l.per_repo_daily_tokens_hard[repo]} />
        ))}
      </dl>
      <h3 className="settings-h3">Since the program started</h3>
      <dl className="settings-facts" aria-label="AI use since start">
        <dt>Tokens</dt>
        <dd>
          {tokens(s.session.tokens)} of {tokens(l.session_tokens_hard)}
        </dd>
        <dt>Spent</dt>
        <dd>{usd(s.session.usd)}</dd>
        <dt>Requests</dt>
        <dd>{tokens(s.session.calls)}</dd>
      </dl>
      <div>
        <Button small busy={resetting} onClick={onReset}>
          Start counting again
        </Button>
      </div>
    </>
  );
}

function RepoUse({ repo, used, limit }: { repo: string; used: number; limit: number | undefined }) {
  const name = repo.split('/').filter(Boolean).pop() ?? repo;
  return (
    <>
      <dt title={repo}>{name}</dt>
      <dd>
        {tokens(used)} tokens{limit !== undefined ? ` of ${tokens(limit)}` : ''}
      </dd>
    </>
  );
}

function LimitsForm({ limits, unreadable, onSaved }: { limits: BudgetLimits; unreadable: boolean; onSaved: (s: BudgetStatus) => void }) {
  const { repos } = useRepos();
  const [draft, setDraft] = useState<Draft>(() => toDraft(limits));
  const [saved, setSaved] = useState(false);
  const { busy, error, setError, run } = useAction();
  // Only a change of the limits themselves replaces what is typed (a new reading of today's use does not).
  const limitsKey = JSON.stringify(limits);
  useOnChange(limitsKey, () => setDraft(toDraft(limits)));

  // Each edit applies to the newest draft, so quick edits of two fields in a row both stay.
  const change = (edit: (d: Draft) => Draft) => {
    setSaved(false);
    setError(null);
    setDraft(edit);
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const parsed = limitsFromDraft(draft);
    if ('problem' in parsed) {
      setError(parsed.problem);
      return;
    }
    void run(async () => {
      try {
        onSaved(await api.aiBudgetSetLimits(parsed.limits));
        setSaved(true);
      } catch (err) {
        throw `${String(err)} The limits were not saved.`;
      }
    });
  };
  const known = repos ?? [];
  const nameOf = (path: string) => known.find((r) => r.path === path)?.name ?? path;
  const unused = known.filter((r) => !draft.repos.some((x) => x.repo === r.path));

  return (
    <form className="settings-form ai-limits" aria-label="AI spending limits" onSubmit={submit}>
      <h3 className="settings-h3">Limits</h3>
      {unreadable && <p className="settings-muted">Saving the limits below writes a new budget file.</p>}
      {FIELDS.map((f) => (
        <Field key={f.key} label={f.label}>
          <input name={f.key} inputMode={f.money ? 'decimal' : 'numeric'} value={draft[f.key]} disabled={busy} onChange={(e) => {
              const value = e.target.value;
              change((d) => ({ ...d, [f.key]: value }));
            }} />
        </Field>
      ))}
      <h3 className="settings-h3">Tokens a day per repository</h3>
      {draft.repos.length === 0 && <p className="settings-muted settings-none">No repository has a limit of its own.</p>}
      {draft.repos.map((r, i) => (
        <div className="ai-inline" key={i}>
          <span className="settings-grow" title={r.repo}>
            {nameOf(r.repo)}
          </span>
          <input
            className="qm-input"
            inputMode="numeric"
            aria-label={`Daily tokens for ${nameOf(r.repo)}`}
            value={r.tokens}
            disabled={busy}
            onChange={(e) => {
              const tokens = e.target.value;
              change((d) => ({ ...d, repos: d.repos.map((x, j) => (j === i ? { ...x, tokens } : x)) }));
            }}
          />
          <Button small variant="ghost" disabled={busy} onClick={() => change((d) => ({ ...d, repos: d.repos.filter((_, j) => j !== i) }))}>
            Remove limit for {nameOf(r.repo)}
          </Button>
        </div>
      ))}
      {unused.length > 0 && (
        <div className="ai-inline">
          <select
            className="qm-input"
            aria-label="Add a limit for a repository"
            value=""
            disabled={busy}
            onChange={(e) => {
              const repo = e.target.value;
              if (repo) change((d) => ({ ...d, repos: [...d.repos, { repo, tokens: d.daily_tokens_hard }] }));
            }}
          >
            <option value="">Add a limit for a repository…</option>
            {unused.map((r) => (
              <option key={r.path} value={r.path}>
                {r.name}
              </option>
            ))}
          </select>
        </div>
      )}
      <div className="settings-row">
        <Button variant="primary" type="submit" busy={busy}>
          Save limits
        </Button>
        {saved && (
          <span className="settings-muted" role="status">
            Limits saved.
          </span>
        )}
      </div>
      <ErrorText error={error} />
    </form>
  );
}
