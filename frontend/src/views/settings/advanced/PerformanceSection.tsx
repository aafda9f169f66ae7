// Performance: offline mode and its queue, low power, the bandwidth the measured fetches used,
// the shallow-fetch default and the garbage-collection schedule. Every change is saved at once.
import { useEffect, useState } from 'react';
import { advancedApi, type GcCadence, type GcSchedule, type ShallowFetchPref } from '../../../api/advanced';
import { Button, ErrorText, Field, Spinner, Toggle } from '../../../components/ui';
import { fullDate, plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { formatBytes } from '../BackupsShared';
import { OfflineSection } from '../OfflineSection';

export function PerformanceSection() {
  return (
    <>
      <OfflineSection />
      <LowPowerAndBandwidth />
      <ShallowFetchDefault />
      <GcScheduleForm />
    </>
  );
}

function LowPowerAndBandwidth() {
  const history = useAsync(() => advancedApi.bandwidthSnapshot(), []);
  const { busy, error, run } = useAction();
  const h = history.data;
  const recent = h ? [...h.samples].reverse().slice(0, 10) : [];
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Low power and bandwidth</h2>
      {!h ? (
        history.error ? <ErrorText error={history.error} /> : <Spinner />
      ) : (
        <>
          <div className="settings-row">
            <Toggle
              label="Low power mode"
              checked={h.low_power_mode}
              disabled={busy}
              onChange={(on) =>
                void run(async () => {
                  await advancedApi.lowPowerSet(on);
                  await history.reload();
                })
              }
            />
            <span>{h.low_power_mode ? 'Low power mode is on.' : 'Low power mode is off.'}</span>
          </div>
          <p className="settings-muted" aria-label="Bandwidth totals">
            {plural(h.total_ops, 'measured fetch', 'measured fetches')}: {formatBytes(h.total_bytes_received)} received,{' '}
            {formatBytes(h.total_bytes_sent)} sent.
          </p>
          {recent.length > 0 && (
            <ul className="settings-list" aria-label="Recent fetches">
              {recent.map((s, i) => (
                <li key={`${s.ts}-${i}`} className="settings-list-item">
                  <span className="settings-grow">
                    <span className="settings-strong">{s.repo_name}</span> <span className="mono settings-muted">{s.op}</span>
                    <span className="settings-muted"> · {fullDate(s.ts)}</span>
                  </span>
                  <span>
                    {formatBytes(s.bytes_received)} in {s.duration_ms} ms
                    {s.exit_code !== 0 && <span className="settings-muted"> · exit {s.exit_code ?? 'none'}</span>}
                  </span>
                </li>
              ))}
            </ul>
          )}
          <div className="settings-row">
            <Button
              disabled={busy || (h.total_ops === 0 && h.samples.length === 0)}
              onClick={() =>
                void run(async () => {
                  await advancedApi.bandwidthReset();
                  await history.reload();
                })
              }
            >
              Reset figures
            </Button>
          </div>
        </>
      )}
      <ErrorText error={error} />
    </div>
  );
}

function ShallowFetchDefault() {
  const pref = useAsync(() => advancedApi.shallowFetchGet(), []);
  const { busy, error, run } = useAction();
  const [depth, setDepth] = useState('');
  useEffect(() => {
    if (pref.data) setDepth(pref.data.depth ? String(pref.data.depth) : '50');
  }, [pref.data]);
  const save = (p: ShallowFetchPref) =>
    run(async () => {
      pref.set(await advancedApi.shallowFetchSet(p.enabled, p.depth));
    });
  const p = pref.data;
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Shallow fetch</h2>
      {!p ? (
        pref.error ? <ErrorText error={pref.error} /> : <Spinner />
      ) : (
        <form
          className="settings-row"
          onSubmit={(e) => {
            e.preventDefault();
            const n = Number(depth.trim());
            if (!Number.isInteger(n) || n < 0) return void run(async () => Promise.reject('The depth is a whole number of commits.'));
            void save({ enabled: p.enabled, depth: n });
          }}
        >
          <Toggle label="Shallow fetch" checked={p.enabled} disabled={busy} onChange={(on) => void save({ enabled: on, depth: p.depth })} />
          <Field label="Depth (commits)" hint="0 means 50; at most 10000.">
            <input className="qm-input" inputMode="numeric" value={depth} onChange={(e) => setDepth(e.target.value)} aria-label="Depth (commits)" />
          </Field>
          <Button type="submit" disabled={busy}>
            Save depth
          </Button>
        </form>
      )}
      <ErrorText error={error} />
    </div>
  );
}

const cadences: GcCadence[] = ['daily', 'weekly', 'monthly'];

function GcScheduleForm() {
  const schedule = useAsync(() => advancedApi.gcScheduleGet(), []);
  const { busy, error, run } = useAction();
  const s = schedule.data;
  const save = (next: GcSchedule) =>
    run(async () => {
      schedule.set(await advancedApi.gcScheduleSet(next.enabled, next.cadence, next.hour));
    });
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Garbage collection schedule</h2>
      <p className="settings-muted">Kept as your preference; Repack in Advanced runs it now for one repository.</p>
      {!s ? (
        schedule.error ? <ErrorText error={schedule.error} /> : <Spinner />
      ) : (
        <div className="settings-row">
          <Toggle label="Scheduled garbage collection" checked={s.enabled} disabled={busy} onChange={(on) => void save({ ...s, enabled: on })} />
          <Field label="Cadence">
            <select className="qm-input" aria-label="Cadence" value={s.cadence} disabled={busy} onChange={(e) => void save({ ...s, cadence: e.target.value as GcCadence })}>
              {cadences.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Hour">
            <select className="qm-input" aria-label="Hour" value={s.hour} disabled={busy} onChange={(e) => void save({ ...s, hour: Number(e.target.value) })}>
              {Array.from({ length: 24 }, (_, h) => (
                <option key={h} value={h}>
                  {String(h).padStart(2, '0')}:00
                </option>
              ))}
            </select>
          </Field>
          {s.last_run_ts !== null && <span className="settings-muted">Last run {fullDate(s.last_run_ts)}</span>}
        </div>
      )}
      <ErrorText error={error} />
    </div>
  );
}
