// The toolbox's trackers: benchmark timings reported against their baseline and budget, test
// outcomes with the flakiest tests, and drift baselines of single files (captured, checked,
// reconciled).
import { useState } from 'react';
import './learning.css';
import {
  trackersApi,
  type BenchPerfReport,
  type DriftBaseline,
  type FlakyTestReport,
} from '../../api/toolboxLearning';
import { Badge, Button, ErrorText, Field } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { countOf } from './LearningPeople';

/** A number typed in a field (a decimal point allowed, a sign too), else null. */
export function numberOf(text: string): number | null {
  const t = text.trim();
  if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

function ms(value: number | null): string {
  return value === null ? '—' : `${Number(value.toFixed(3))} ms`;
}

export default function TrackersSection() {
  return (
    <section className="tb-section" aria-labelledby="tb-trackers-title">
      <h2 id="tb-trackers-title" className="tb-title">
        Trackers
      </h2>
      <Benchmarks />
      <FlakyTests />
      <DriftBaselines />
    </section>
  );
}

function Benchmarks() {
  const [id, setId] = useState('');
  const [duration, setDuration] = useState('');
  const [label, setLabel] = useState('');
  const [budget, setBudget] = useState('');
  const [report, setReport] = useState<BenchPerfReport | null>(null);
  const act = useAction();
  const durationN = numberOf(duration);
  const budgetN = numberOf(budget);
  const named = id.trim() !== '';
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Benchmarks</h3>
      <form
        className="tb-row"
        aria-label="Record a timing"
        onSubmit={(e) => {
          e.preventDefault();
          if (durationN === null) return;
          void act.run(async () => {
            setReport(await trackersApi.benchRecord(id.trim(), durationN, label.trim() || null));
            setDuration('');
          });
        }}
      >
        <Field label="Benchmark">
          <input value={id} onChange={(e) => setId(e.target.value)} spellCheck={false} placeholder="parse-large" />
        </Field>
        <Field label="Duration (ms)">
          <input inputMode="decimal" value={duration} onChange={(e) => setDuration(e.target.value)} />
        </Field>
        <Field label="Label">
          <input value={label} onChange={(e) => setLabel(e.target.value)} placeholder="optional" />
        </Field>
        <Button type="submit" busy={act.busy} disabled={!named || durationN === null}>
          Record
        </Button>
        <Button disabled={!named || act.busy} onClick={() => void act.run(async () => setReport(await trackersApi.benchReport(id.trim())))}>
          Show report
        </Button>
      </form>
      <form
        className="tb-row"
        aria-label="Set a budget"
        onSubmit={(e) => {
          e.preventDefault();
          if (budgetN === null) return;
          void act.run(async () => {
            await trackersApi.benchSetBudget(id.trim(), budgetN);
            setReport(await trackersApi.benchReport(id.trim()));
            setBudget('');
          });
        }}
      >
        <Field label="Budget (ms)">
          <input inputMode="decimal" value={budget} onChange={(e) => setBudget(e.target.value)} />
        </Field>
        <Button type="submit" busy={act.busy} disabled={!named || budgetN === null}>
          Set budget
        </Button>
      </form>
      <ErrorText error={act.error} />
      {report && <BenchReport report={report} />}
    </div>
  );
}

function BenchReport({ report }: { report: BenchPerfReport }) {
  const r = report.regression_pct;
  return (
    <div className="tb-card" role="status" aria-label="Benchmark report">
      <div className="tb-item-head">
        <span className="tb-name tb-grow">{report.bench_id || '(no name)'}</span>
        <span className="tb-muted">{report.points.length} of the newest 100 timings</span>
        {report.budget_breached && <Badge tone="danger">Over budget</Badge>}
      </div>
      <dl className="tb-facts">
        <dt>Baseline</dt>
        <dd>{ms(report.baseline_ms)}</dd>
        <dt>Latest</dt>
        <dd>{ms(report.latest_ms)}</dd>
        <dt>Change</dt>
        <dd>{r === null ? '—' : `${r > 0 ? '+' : ''}${Number(r.toFixed(2))} %`}</dd>
        <dt>Budget</dt>
        <dd>{ms(report.budget_ms)}</dd>
      </dl>
    </div>
  );
}

function FlakyTests() {
  const [id, setId] = useState('');
  const [limit, setLimit] = useState('10');
  const [last, setLast] = useState<FlakyTestReport | null>(null);
  const limitN = countOf(limit);
  const top = useAsync(() => trackersApi.flakyTop(limitN ?? 0), [limitN], limitN !== null);
  const act = useAction();
  const record = (passed: boolean) =>
    act.run(async () => {
      setLast(await trackersApi.flakyRecord(id.trim(), passed));
      await top.reload();
    });
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Flaky tests</h3>
      <form className="tb-row" aria-label="Record a test run" onSubmit={(e) => e.preventDefault()}>
        <Field label="Test">
          <input value={id} onChange={(e) => setId(e.target.value)} spellCheck={false} placeholder="suite::case" />
        </Field>
        <Button disabled={id.trim() === '' || act.busy} onClick={() => void record(true)}>
          Passed
        </Button>
        <Button disabled={id.trim() === '' || act.busy} onClick={() => void record(false)}>
          Failed
        </Button>
        {last && (
          <span role="status" aria-label="Test record">
            {last.test_id}: {last.fails} of {last.runs} runs failed
          </span>
        )}
      </form>
      <ErrorText error={act.error ?? top.error} />
      <div className="tb-row">
        <Field label="Show at most">
          <input inputMode="numeric" value={limit} onChange={(e) => setLimit(e.target.value)} />
        </Field>
      </div>
      {top.data && top.data.length === 0 && <p className="tb-muted">No test has both passed and failed lately.</p>}
      {top.data && top.data.length > 0 && (
        <ol className="tb-list" aria-label="Flakiest tests">
          {top.data.map((t) => (
            <li key={t.test_id} className="tb-item tb-item-head">
              <span className="tb-name tb-grow">{t.test_id}</span>
              <span>
                {Math.round(t.flake_rate * 100)} % · {t.fails} of {t.runs} failed
              </span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

function DriftBaselines() {
  const list = useAsync(trackersApi.driftBaselines, []);
  const [name, setName] = useState('');
  const [path, setPath] = useState('');
  const act = useAction();
  // Each baseline's own failure (a file that cannot be read), shown beside it.
  const [failures, setFailures] = useState<Record<string, string>>({});
  const replace = (b: DriftBaseline) => list.set((list.data ?? []).map((x) => (x.id === b.id ? b : x)));
  const run = (b: DriftBaseline, work: () => Promise<DriftBaseline>) =>
    act.run(async () => {
      setFailures((f) => ({ ...f, [b.id]: '' }));
      try {
        replace(await work());
      } catch (e) {
        setFailures((f) => ({ ...f, [b.id]: String(e instanceof Error ? e.message : e) }));
      }
    });
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Drift baselines</h3>
      <form
        className="tb-row"
        aria-label="Capture a baseline"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => {
            const b = await trackersApi.driftCapture(name, path.trim());
            list.set([...(list.data ?? []), b]);
            setName('');
            setPath('');
          });
        }}
      >
        <Field label="Name">
          <input value={name} onChange={(e) => setName(e.target.value)} placeholder="nginx config" />
        </Field>
        <Field label="File">
          <input value={path} onChange={(e) => setPath(e.target.value)} spellCheck={false} placeholder="/etc/app/config.toml" />
        </Field>
        <Button type="submit" busy={act.busy} disabled={path.trim() === ''}>
          Capture
        </Button>
      </form>
      <ErrorText error={act.error ?? list.error} />
      {list.data && list.data.length === 0 && <p className="tb-muted">No baselines yet</p>}
      {list.data && list.data.length > 0 && (
        <ul className="tb-list" aria-label="Drift baselines">
          {list.data.map((b) => (
            <li key={b.id} className="tb-item" data-baseline={b.id}>
              <div className="tb-item-head">
                <span className="tb-name">{b.name || '(no name)'}</span>
                <code className="tb-muted tb-grow">{b.path}</code>
                <Button small disabled={act.busy} onClick={() => void run(b, () => trackersApi.driftCheck(b.id))}>
                  Check
                </Button>
                <Button small disabled={act.busy} onClick={() => void run(b, () => trackersApi.driftReconcile(b.id))}>
                  Reconcile
                </Button>
              </div>
              <div className="tb-item-head">
                <span className="tb-drift" role="status" aria-label={`Drift of ${b.name || b.path}`}>
                  {b.last_drift === null ? <Badge tone="ok">No drift</Badge> : <Badge tone="warn">{b.last_drift}</Badge>}
                </span>
                <span className="tb-muted">
                  digest {b.baseline_hash.slice(0, 12)}
                  {b.last_check_ts !== null ? ` · checked ${fullDate(Math.floor(b.last_check_ts / 1000))}` : ''}
                </span>
              </div>
              {failures[b.id] && <div className="qm-error" role="alert">{failures[b.id]}</div>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
