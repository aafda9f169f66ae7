// The team analytics tabs that take input: the risk of merging one revision into another (with
// the renames between them), the weekly goals and custom KPIs, and the report file.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { analyticsApi } from '../../api/commands';
import type { CustomKpi, ReportExportResult, ReportRequest, RiskSummary, UxRenamePair, WeeklyGoals } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { Figure, RepoSelect, whole, type useChosenRepo } from './shared';

type Chosen = ReturnType<typeof useChosenRepo>;

const levelTone = { low: 'ok', medium: 'warn', high: 'danger' } as const;

export function RiskTab({ paths, chosen }: { paths: string[]; chosen: Chosen }) {
  const [base, setBase] = useState('main');
  const [head, setHead] = useState('HEAD');
  const [risk, setRisk] = useState<RiskSummary | null>(null);
  const [renames, setRenames] = useState<UxRenamePair[] | null>(null);
  const act = useAction();
  const check = async (e: FormEvent) => {
    e.preventDefault();
    const done = await act.run(async () => {
      const [r, pairs] = await Promise.all([
        analyticsApi.riskSummary(chosen.repo, base.trim(), head.trim()),
        analyticsApi.renamePairs(chosen.repo, base.trim(), head.trim()),
      ]);
      setRisk(r);
      setRenames(pairs);
    });
    if (!done) {
      setRisk(null);
      setRenames(null);
    }
  };
  return (
    <>
      <form className="analytics-tools" aria-label="Merge risk" onSubmit={check}>
        <RepoSelect paths={paths} value={chosen.repo} onChange={chosen.setRepo} />
        <Field label="Base">
          <input value={base} onChange={(e) => setBase(e.target.value)} placeholder="main" />
        </Field>
        <Field label="Head">
          <input value={head} onChange={(e) => setHead(e.target.value)} placeholder="HEAD" />
        </Field>
        <Button type="submit" variant="primary" busy={act.busy} disabled={!base.trim() || !head.trim()}>
          Score
        </Button>
      </form>
      <ErrorText error={act.error} />
      {risk && (
        <div className="analytics-risk" aria-label="Risk">
          <div className="analytics-figures">
            <Figure value={risk.score} label="risk score of 100" />
            <Figure value={risk.files_changed} label="files changed" />
            <Figure value={`+${risk.lines_added}`} label="lines added" />
            <Figure value={`−${risk.lines_removed}`} label="lines removed" />
          </div>
          <p>
            <Badge tone={levelTone[risk.level] ?? 'neutral'}>{risk.level}</Badge> <span className="analytics-muted">{risk.explanation}</span>
          </p>
          {risk.files_changed === 0 && (
            <p className="analytics-muted">No difference between these revisions (or one of them does not exist).</p>
          )}
        </div>
      )}
      {renames && renames.length > 0 && (
        <table className="analytics-table" aria-label="Renamed files">
          <thead>
            <tr>
              <th>From</th>
              <th>To</th>
              <th className="analytics-num">Similarity</th>
            </tr>
          </thead>
          <tbody>
            {renames.map((r) => (
              <tr key={`${r.from}\n${r.to}`}>
                <td className="analytics-path">{r.from}</td>
                <td className="analytics-path">{r.to}</td>
                <td className="analytics-num">{r.similarity}%</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}

const emptyKpi: CustomKpi = { id: '', label: '', source: '', target: 0 };

export function GoalsTab() {
  const goals = useAsync(() => analyticsApi.goalsGet(), []);
  const kpis = useAsync(() => analyticsApi.kpiList(), []);
  const [draft, setDraft] = useState<Record<keyof WeeklyGoals, string> | null>(null);
  const [kpi, setKpi] = useState<CustomKpi>(emptyKpi);
  const act = useAction();
  // Which of the buttons started the running action, so only that one spins.
  const [which, setWhich] = useState<string | null>(null);
  const busy = act.busy ? which : null;
  const [saved, setSaved] = useState(false);
  // A removed KPI takes its row along: the next KPI's Remove, else the KPI form's Id once none is left.
  const focus = useRowFocus('table[aria-label="Custom KPIs"]');
  const kpiId = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (goals.data && !draft)
      setDraft({ commits: String(goals.data.commits), reviews: String(goals.data.reviews), focus_minutes: String(goals.data.focus_minutes) });
  }, [goals.data, draft]);

  const run = (what: string, work: () => Promise<void>) => {
    setWhich(what);
    setSaved(false);
    return act.run(work);
  };
  const saveGoals = (e: FormEvent) => {
    e.preventDefault();
    if (!draft) return;
    if (Object.values(draft).some((v) => !/^-?\d+$/.test(v.trim()))) {
      act.setError('Each goal is a whole number, such as 10.');
      return;
    }
    void run('goals', async () => {
      goals.set(await analyticsApi.goalsSet({ commits: number(draft.commits), reviews: number(draft.reviews), focus_minutes: number(draft.focus_minutes) }));
      setSaved(true);
    });
  };
  const saveKpi = (e: FormEvent) => {
    e.preventDefault();
    void run('kpi', async () => {
      kpis.set(await analyticsApi.kpiUpsert({ ...kpi, id: kpi.id.trim() }));
      setKpi(emptyKpi);
    });
  };
  const removeKpi = async (id: string) => {
    const pressed = focus.note();
    await run(`remove:${id}`, async () => kpis.set(await analyticsApi.kpiRemove(id)));
    focus.settle(pressed, kpiId.current);
  };
  const number = (v: string) => (/^-?\d+$/.test(v.trim()) ? Number(v) : 0);
  return (
    <>
      {goals.error && <ErrorText error={goals.error} />}
      {!draft && !goals.error && <Spinner label="Reading the goals" />}
      {draft && (
        <form className="analytics-tools" aria-label="Weekly goals" onSubmit={saveGoals}>
          {(['commits', 'reviews', 'focus_minutes'] as const).map((k) => (
            <Field key={k} label={{ commits: 'Commits a week', reviews: 'Reviews a week', focus_minutes: 'Focus minutes a week' }[k]}>
              <input type="number" step={1} value={draft[k]} onChange={(e) => setDraft({ ...draft, [k]: e.target.value })} />
            </Field>
          ))}
          <Button type="submit" variant="primary" busy={busy === 'goals'}>
            Save goals
          </Button>
          {saved && <span role="status">Goals saved.</span>}
        </form>
      )}
      <ErrorText error={act.error && `${act.error} Nothing was changed.`} />
      <h2 className="analytics-subtitle">Custom KPIs</h2>
      {kpis.error && <ErrorText error={kpis.error} />}
      {kpis.data && kpis.data.length === 0 && <p className="analytics-muted">No KPIs yet. Add one below.</p>}
      {kpis.data && kpis.data.length > 0 && (
        <table className="analytics-table" aria-label="Custom KPIs">
          <thead>
            <tr>
              <th>Id</th>
              <th>Label</th>
              <th>Source</th>
              <th className="analytics-num">Target</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {kpis.data.map((k, i) => (
              <tr key={`${i}:${k.id}`}>
                <td>
                  <code>{k.id}</code>
                </td>
                <td>{k.label}</td>
                <td>{k.source}</td>
                <td className="analytics-num">{k.target}</td>
                <td className="analytics-actions">
                  <Button small variant="ghost" onClick={() => setKpi(k)}>
                    Edit
                  </Button>
                  <Button
                    small
                    variant="ghost"
                    aria-label={`Remove ${k.label || k.id}`}
                    busy={busy === `remove:${k.id}`}
                    onClick={() => void removeKpi(k.id)}
                  >
                    Remove
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <form className="analytics-tools" aria-label="KPI" onSubmit={saveKpi}>
        <Field label="Id">
          <input ref={kpiId} value={kpi.id} onChange={(e) => setKpi({ ...kpi, id: e.target.value })} placeholder="merged-prs" />
        </Field>
        <Field label="Label">
          <input value={kpi.label} onChange={(e) => setKpi({ ...kpi, label: e.target.value })} />
        </Field>
        <Field label="Source">
          <input value={kpi.source} onChange={(e) => setKpi({ ...kpi, source: e.target.value })} placeholder="commits" />
        </Field>
        <Field label="Target">
          <input type="number" step={1} value={kpi.target} onChange={(e) => setKpi({ ...kpi, target: number(e.target.value) })} />
        </Field>
        <Button type="submit" busy={busy === 'kpi'} disabled={!kpi.id.trim()}>
          {kpis.data?.some((k) => k.id === kpi.id.trim()) ? 'Update KPI' : 'Add KPI'}
        </Button>
      </form>
    </>
  );
}

export function ReportTab({ paths, chosen }: { paths: string[]; chosen: Chosen }) {
  const [form, setForm] = useState<Omit<ReportRequest, 'repo' | 'weeks' | 'churn_days'>>({
    format: 'csv',
    out_path: '',
    include_velocity: true,
    include_churn: true,
    include_cycle: true,
  });
  const [weeks, setWeeks] = useState('12');
  const [churnDays, setChurnDays] = useState('30');
  const [result, setResult] = useState<ReportExportResult | null>(null);
  const act = useAction();
  const write = async (e: FormEvent) => {
    e.preventDefault();
    setResult(null);
    await act.run(async () =>
      setResult(
        await analyticsApi.reportExport({
          ...form,
          repo: chosen.repo,
          out_path: form.out_path.trim(),
          weeks: whole(weeks, 12),
          churn_days: whole(churnDays, 30),
        }),
      ),
    );
  };
  const check = (key: 'include_velocity' | 'include_churn' | 'include_cycle', label: string) => (
    <label className="analytics-check">
      <input type="checkbox" checked={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.checked })} /> {label}
    </label>
  );
  return (
    <form className="analytics-report" aria-label="Report" onSubmit={write}>
      <div className="analytics-tools">
        <RepoSelect paths={paths} value={chosen.repo} onChange={chosen.setRepo} />
        <Field label="Format">
          <select value={form.format} onChange={(e) => setForm({ ...form, format: e.target.value as 'csv' | 'json' })}>
            <option value="csv">CSV</option>
            <option value="json">JSON</option>
          </select>
        </Field>
        <Field label="Weeks of velocity">
          <input type="number" min={1} value={weeks} onChange={(e) => setWeeks(e.target.value)} />
        </Field>
        <Field label="Days of churn and cycle time">
          <input type="number" min={1} value={churnDays} onChange={(e) => setChurnDays(e.target.value)} />
        </Field>
      </div>
      <div className="analytics-tools">
        {check('include_velocity', 'Velocity')}
        {check('include_churn', 'Churn')}
        {check('include_cycle', 'Merge cycle time')}
      </div>
      <div className="analytics-tools">
        <Field label="Write to" hint="A file in an existing folder; an existing file is replaced.">
          <input className="analytics-wide" value={form.out_path} onChange={(e) => setForm({ ...form, out_path: e.target.value })} placeholder={`/home/me/report.${form.format}`} />
        </Field>
        <Button type="submit" variant="primary" busy={act.busy} disabled={!form.out_path.trim()}>
          Write report
        </Button>
      </div>
      {act.busy && <Spinner label="Counting and writing the report" />}
      <ErrorText error={act.error && `${act.error} Check that the folder exists and can be written to.`} />
      {result && (
        <p role="status">
          Wrote {plural(result.bytes, 'byte')} to <code>{result.path}</code>.
        </p>
      )}
      {!result && !act.error && !act.busy && <EmptyState title="Nothing written yet">Choose the sections and a file, then write the report.</EmptyState>}
    </form>
  );
}
