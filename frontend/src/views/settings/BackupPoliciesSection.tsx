// Backup policies: when backups may run and how fast (bandwidth windows, metered networks and
// battery), and per repository which branches they carry, which snapshots are kept and when old
// ones move to warm and cold storage, each with a preview of what it would do now; and mirrors
// and forge moves as reviewed git steps.
import { useEffect, useState, type FormEvent } from 'react';
import { backupApi as api } from '../../api/commands';
import type {
  BatteryPolicy,
  BranchPolicy,
  BranchPolicyPreview,
  BranchScope,
  NetworkPolicy,
  PowerEvaluation,
  RetentionPolicy,
  RetentionPreview,
  ThrottleEvaluation,
  ThrottleRule,
} from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import {
  WEEKDAYS,
  daysText,
  listOf,
  listText,
  localInputOf,
  minuteText,
  msOfLocalInput,
  parseMinute,
  windowText,
} from './backupPolicyText';
import { formatBytes } from './BackupsShared';
import { BackupPolicyMirrors } from './BackupPoliciesMirrors';
import { BackupPolicyTiers } from './BackupPoliciesTiers';
import { KnownRepoSelect } from '../repos/KnownRepoSelect';

export function BackupPoliciesSection() {
  const [repo, setRepo] = useState('');
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Backup policies</h2>
      <p className="settings-muted">
        When backups may run and how fast, which branches they carry, which snapshots are kept and where old ones go.
      </p>
      <ThrottleRules />
      <PowerRules />
      <section aria-labelledby="backup-repo-policies" className="settings-section">
        <h3 id="backup-repo-policies" className="settings-h3">
          Policies of one repository
        </h3>
        <KnownRepoSelect value={repo} onChange={setRepo} />
        <BranchPolicyForm repo={repo.trim()} />
        <RetentionForm repo={repo.trim()} />
        <BackupPolicyTiers repo={repo.trim()} />
      </section>
      <BackupPolicyMirrors repo={repo.trim()} />
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Bandwidth

const emptyRule = { id: '', job: '', days: [] as number[], start: '22:00', end: '06:00', kbps: '1000', enabled: true };

function ThrottleRules() {
  const rules = useAsync(() => api.throttleRules(), []);
  const act = useAction();
  // A removed rule takes its row along: the next rule's Remove, else the rule form's first field.
  const focus = useRowFocus('section[aria-labelledby="backup-throttle"]');
  const [form, setForm] = useState(emptyRule);
  const [formError, setFormError] = useState<string | null>(null);
  const [job, setJob] = useState('');
  const [evaluation, setEvaluation] = useState<ThrottleEvaluation | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const start = parseMinute(form.start);
    const end = parseMinute(form.end);
    const kbps = Number(form.kbps);
    if (start === null || end === null || start > 1439) {
      setFormError('Times are HH:MM; the window starts before 24:00 and may end at 24:00.');
      return;
    }
    if (!Number.isInteger(kbps) || kbps < 0 || kbps > 4294967295) {
      setFormError('The limit is a whole number of kbit/s (0 pauses the sync).');
      return;
    }
    setFormError(null);
    const rule: ThrottleRule = {
      id: form.id,
      job_id: form.job.trim(),
      days: form.days,
      start_min: start,
      end_min: end,
      max_kbps: kbps,
      enabled: form.enabled,
    };
    void act.run(async () => {
      rules.set(await api.throttleRuleUpsert(rule));
      setForm(emptyRule);
    });
  };

  const edit = (r: ThrottleRule) =>
    setForm({ id: r.id, job: r.job_id, days: r.days, start: minuteText(r.start_min), end: minuteText(r.end_min), kbps: String(r.max_kbps), enabled: r.enabled });

  const remove = async (id: string) => {
    const pressed = focus.note();
    await act.run(async () => rules.set(await api.throttleRuleRemove(id)));
    focus.settle(pressed);
  };

  const toggleDay = (d: number) =>
    setForm((f) => ({ ...f, days: f.days.includes(d) ? f.days.filter((x) => x !== d) : [...f.days, d].sort() }));

  return (
    <section aria-labelledby="backup-throttle">
      <h3 id="backup-throttle" className="settings-h3">
        Bandwidth limits
      </h3>
      <p className="settings-muted">The first rule in force limits a sync; a limit of 0 pauses it.</p>
      {rules.loading && !rules.data && <Spinner label="Reading the bandwidth rules" />}
      <ErrorText error={rules.error} />
      {rules.data && rules.data.length === 0 && <p className="settings-muted">No limits: syncs run at full speed.</p>}
      {rules.data && rules.data.length > 0 && (
        <ul className="settings-list" aria-label="Bandwidth rules">
          {rules.data.map((r) => (
            <li key={r.id} className="settings-list-item">
              <strong>{r.id}</strong>
              <span>
                {windowText(r.start_min, r.end_min)}, {daysText(r.days)}, {r.job_id ? `job ${r.job_id}` : 'every job'}:{' '}
                {r.max_kbps === 0 ? 'paused' : `${r.max_kbps} kbit/s`}
              </span>
              {!r.enabled && <Badge>off</Badge>}
              <span style={{ flex: 1 }} />
              <Button variant="ghost" onClick={() => edit(r)}>
                Edit
              </Button>
              <Button
                variant="ghost"
                aria-label={`Remove rule ${r.id}`}
                disabled={act.busy}
                onClick={() => void remove(r.id)}
              >
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <form className="settings-form settings-card" aria-label="Bandwidth rule" onSubmit={submit}>
        <div className="settings-row">
          <Field label="Rule name">
            <input value={form.id} onChange={(e) => setForm({ ...form, id: e.target.value })} spellCheck={false} />
          </Field>
          <Field label="Sync job" hint="Empty: every job.">
            <input value={form.job} onChange={(e) => setForm({ ...form, job: e.target.value })} spellCheck={false} />
          </Field>
        </div>
        <div className="settings-row">
          <Field label="From">
            <input value={form.start} onChange={(e) => setForm({ ...form, start: e.target.value })} placeholder="22:00" />
          </Field>
          <Field label="Until">
            <input value={form.end} onChange={(e) => setForm({ ...form, end: e.target.value })} placeholder="06:00" />
          </Field>
          <Field label="Limit (kbit/s)">
            <input value={form.kbps} inputMode="numeric" onChange={(e) => setForm({ ...form, kbps: e.target.value })} />
          </Field>
        </div>
        <fieldset className="settings-row" aria-label="Days">
          {WEEKDAYS.map((name, d) => (
            <label key={name}>
              <input type="checkbox" checked={form.days.includes(d)} onChange={() => toggleDay(d)} /> {name}
            </label>
          ))}
          <span className="settings-muted">{form.days.length === 0 ? 'No day ticked: every day.' : ''}</span>
        </fieldset>
        <div className="settings-row">
          <Toggle label="Rule enabled" checked={form.enabled} onChange={(enabled) => setForm({ ...form, enabled })} />
          <span>Enabled</span>
          <span style={{ flex: 1 }} />
          <Button type="submit" variant="primary" disabled={act.busy}>
            Save rule
          </Button>
        </div>
        <ErrorText error={formError ?? act.error} />
      </form>
      <form
        className="settings-row"
        aria-label="Bandwidth now"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => setEvaluation(await api.throttleEval(job.trim())));
        }}
      >
        <Field label="Job to check">
          <input value={job} onChange={(e) => setJob(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" disabled={act.busy}>
          Check now
        </Button>
        {evaluation && (
          <span role="status">
            {WEEKDAYS[evaluation.now_dow]} {minuteText(evaluation.now_min)}:{' '}
            {evaluation.rule_id === null
              ? 'no limit in force'
              : evaluation.paused
                ? `paused by ${evaluation.rule_id}`
                : `${evaluation.max_kbps} kbit/s (${evaluation.rule_id})`}
          </span>
        )}
      </form>
    </section>
  );
}

// ---------------------------------------------------------------------------------------------
// Metered networks and battery

function PowerRules() {
  const stored = useAsync(() => api.powerPolicies(), []);
  const act = useAction();
  const [network, setNetwork] = useState<NetworkPolicy | null>(null);
  const [ssids, setSsids] = useState('');
  const [battery, setBattery] = useState<BatteryPolicy | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const [hints, setHints] = useState({ is_metered: false, on_battery: false, battery_pct: '100', ssid: '' });
  const [evaluation, setEvaluation] = useState<PowerEvaluation | null>(null);

  useEffect(() => {
    if (!stored.data) return;
    setNetwork(stored.data[0]);
    setSsids(listText(stored.data[0].metered_ssids));
    setBattery(stored.data[1]);
  }, [stored.data]);

  const saveNetwork = (e: FormEvent) => {
    e.preventDefault();
    if (!network) return;
    setSaved(null);
    void act.run(async () => {
      const n = await api.networkPolicySet({ ...network, metered_ssids: listOf(ssids) });
      setNetwork(n);
      setSsids(listText(n.metered_ssids));
      setSaved('Network rule saved.');
    });
  };
  const saveBattery = (e: FormEvent) => {
    e.preventDefault();
    if (!battery) return;
    setSaved(null);
    void act.run(async () => {
      setBattery(await api.batteryPolicySet(battery));
      setSaved('Battery rule saved.');
    });
  };
  const evaluate = (e: FormEvent) => {
    e.preventDefault();
    const pct = Math.max(0, Math.min(255, Math.floor(Number(hints.battery_pct) || 0)));
    void act.run(async () => setEvaluation(await api.powerEval({ ...hints, battery_pct: pct, ssid: hints.ssid.trim() })));
  };

  return (
    <section aria-labelledby="backup-power">
      <h3 id="backup-power" className="settings-h3">
        Metered networks and battery
      </h3>
      {stored.loading && !stored.data && <Spinner label="Reading the network and battery rules" />}
      <ErrorText error={stored.error} />
      {network && (
        <form className="settings-form settings-card" aria-label="Network rule" onSubmit={saveNetwork}>
          <div className="settings-row">
            <Toggle
              label="Hold syncs on metered networks"
              checked={network.defer_on_metered}
              onChange={(v) => setNetwork({ ...network, defer_on_metered: v })}
            />
            <span>Hold syncs on metered networks</span>
          </div>
          <Field label="Metered Wi-Fi networks" hint="Names separated by commas; letter case does not matter.">
            <input value={ssids} onChange={(e) => setSsids(e.target.value)} spellCheck={false} />
          </Field>
          <Override
            what="network"
            active={network.override_active}
            until={network.override_until_ms}
            onChange={(override_active, override_until_ms) => setNetwork({ ...network, override_active, override_until_ms })}
          />
          <div className="settings-row">
            <Button type="submit" variant="primary" disabled={act.busy}>
              Save network rule
            </Button>
          </div>
        </form>
      )}
      {battery && (
        <form className="settings-form settings-card" aria-label="Battery rule" onSubmit={saveBattery}>
          <div className="settings-row">
            <Toggle
              label="Hold syncs on battery"
              checked={battery.defer_on_battery}
              onChange={(v) => setBattery({ ...battery, defer_on_battery: v })}
            />
            <span>Hold syncs on battery below</span>
            <Field label="Lowest charge (%)">
              <input
                type="number"
                min={0}
                max={255}
                value={battery.min_battery_pct}
                onChange={(e) => setBattery({ ...battery, min_battery_pct: Math.max(0, Math.min(255, Math.floor(Number(e.target.value) || 0))) })}
              />
            </Field>
          </div>
          <Override
            what="battery"
            active={battery.override_active}
            until={battery.override_until_ms}
            onChange={(override_active, override_until_ms) => setBattery({ ...battery, override_active, override_until_ms })}
          />
          <div className="settings-row">
            <Button type="submit" variant="primary" disabled={act.busy}>
              Save battery rule
            </Button>
          </div>
        </form>
      )}
      {saved && <p role="status">{saved}</p>}
      <ErrorText error={act.error} />
      <form className="settings-form" aria-label="Check network and battery" onSubmit={evaluate}>
        <div className="settings-row">
          <label>
            <input type="checkbox" checked={hints.is_metered} onChange={(e) => setHints({ ...hints, is_metered: e.target.checked })} />{' '}
            Connection is metered
          </label>
          <label>
            <input type="checkbox" checked={hints.on_battery} onChange={(e) => setHints({ ...hints, on_battery: e.target.checked })} />{' '}
            On battery
          </label>
          <Field label="Charge (%)">
            <input inputMode="numeric" value={hints.battery_pct} onChange={(e) => setHints({ ...hints, battery_pct: e.target.value })} />
          </Field>
          <Field label="Wi-Fi name">
            <input value={hints.ssid} onChange={(e) => setHints({ ...hints, ssid: e.target.value })} spellCheck={false} />
          </Field>
          <Button type="submit" disabled={act.busy}>
            Would a sync run?
          </Button>
        </div>
        {evaluation && (
          <p role="status">
            {evaluation.sync_allowed ? <Badge tone="ok">sync runs</Badge> : <Badge tone="warn">held back</Badge>}{' '}
            {evaluation.sync_allowed ? 'Nothing holds a sync back.' : evaluation.reason}
          </p>
        )}
      </form>
    </section>
  );
}

function Override({
  what,
  active,
  until,
  onChange,
}: {
  what: string;
  active: boolean;
  until: number | null;
  onChange: (active: boolean, until: number | null) => void;
}) {
  const expired = active && until !== null && until <= Date.now();
  return (
    <div className="settings-row">
      <Toggle label={`Lift the ${what} rule`} checked={active} onChange={(v) => onChange(v, until)} />
      <span>Lift the rule for now</span>
      <Field label={`${what === 'network' ? 'Network' : 'Battery'} rule lifted until`} hint="Empty: until you switch it back.">
        <input type="datetime-local" value={localInputOf(until)} onChange={(e) => onChange(active, msOfLocalInput(e.target.value))} />
      </Field>
      {expired && <Badge tone="neutral">ran out</Badge>}
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Branches

const SCOPES: { id: BranchScope; label: string }[] = [
  { id: 'all', label: 'Every branch' },
  { id: 'default_only', label: 'The default branch only' },
  { id: 'active_only', label: 'Branches with recent commits' },
  { id: 'tagged_only', label: 'Branches whose tip is tagged' },
];

function BranchPolicyForm({ repo }: { repo: string }) {
  const list = useAsync(() => api.branchPolicies(), []);
  const act = useAction();
  const [policy, setPolicy] = useState<BranchPolicy | null>(null);
  const [include, setInclude] = useState('');
  const [exclude, setExclude] = useState('');
  const [preview, setPreview] = useState<BranchPolicyPreview | null>(null);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    const found = list.data?.find((p) => p.repo_path === repo);
    const p = found ?? { repo_path: repo, scope: 'all' as BranchScope, active_days: 30, include_globs: [], exclude_globs: [] };
    setPolicy(p);
    setInclude(listText(p.include_globs));
    setExclude(listText(p.exclude_globs));
    setPreview(null);
    setSaved(false);
  }, [list.data, repo]);

  if (!repo) return null;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!policy) return;
    setSaved(false);
    void act.run(async () => {
      list.set(await api.branchPolicySet({ ...policy, repo_path: repo, include_globs: listOf(include), exclude_globs: listOf(exclude) }));
      setSaved(true);
    });
  };

  return (
    <form className="settings-form settings-card" aria-label="Branch policy" onSubmit={submit}>
      <h4 className="settings-h3">Branches</h4>
      <ErrorText error={list.error} />
      {policy && (
        <>
          <div className="settings-row">
            <Field label="Branches carried">
              <select value={policy.scope} onChange={(e) => setPolicy({ ...policy, scope: e.target.value as BranchScope })}>
                {SCOPES.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.label}
                  </option>
                ))}
              </select>
            </Field>
            {policy.scope === 'active_only' && (
              <Field label="Active within (days)">
                <input
                  type="number"
                  min={0}
                  value={policy.active_days}
                  onChange={(e) => setPolicy({ ...policy, active_days: Math.max(0, Math.floor(Number(e.target.value) || 0)) })}
                />
              </Field>
            )}
          </div>
          <Field label="Only branches matching" hint="Patterns separated by commas: * is any text (also /), ? one character.">
            <input value={include} onChange={(e) => setInclude(e.target.value)} spellCheck={false} placeholder="main, release/*" />
          </Field>
          <Field label="Never branches matching" hint="Wins over the patterns above.">
            <input value={exclude} onChange={(e) => setExclude(e.target.value)} spellCheck={false} placeholder="wip/*" />
          </Field>
        </>
      )}
      <div className="settings-row">
        <Button type="submit" variant="primary" disabled={act.busy}>
          Save branch policy
        </Button>
        <Button
          type="button"
          disabled={act.busy}
          onClick={() => void act.run(async () => setPreview(await api.branchPolicyPreview(repo)))}
        >
          Preview branches
        </Button>
        {act.busy && <Spinner small label="Working" />}
        {saved && <span role="status">Saved.</span>}
      </div>
      <ErrorText error={act.error} />
      {preview && (
        <table className="settings-table" aria-label="Branch preview">
          <thead>
            <tr>
              <th>Branch</th>
              <th>Backed up</th>
              <th>Why</th>
            </tr>
          </thead>
          <tbody>
            {preview.decisions.map((d) => (
              <tr key={d.branch}>
                <td>{d.branch}</td>
                <td>{d.included ? 'yes' : 'no'}</td>
                <td>{d.reason}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {preview && preview.decisions.length === 0 && <p className="settings-muted">The repository has no local branches.</p>}
    </form>
  );
}

// ---------------------------------------------------------------------------------------------
// Retention

const RETENTION_FIELDS: { key: keyof Omit<RetentionPolicy, 'repo_path'>; label: string }[] = [
  { key: 'keep_last_n', label: 'Newest snapshots' },
  { key: 'keep_days', label: 'Everything younger than (days)' },
  { key: 'keep_daily', label: 'One a day, days' },
  { key: 'keep_weekly', label: 'One a week, weeks' },
  { key: 'keep_monthly', label: 'One a month, months' },
  { key: 'keep_yearly', label: 'One a year, years' },
];

const BUCKETS: Record<string, string> = {
  last_n: 'newest',
  recent_days: 'recent',
  daily: 'daily',
  weekly: 'weekly',
  monthly: 'monthly',
  yearly: 'yearly',
  drop: 'not kept',
};

function RetentionForm({ repo }: { repo: string }) {
  const list = useAsync(() => api.retentionPolicies(), []);
  const act = useAction();
  const [policy, setPolicy] = useState<RetentionPolicy | null>(null);
  const [preview, setPreview] = useState<RetentionPreview | null>(null);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    const found = list.data?.find((p) => p.repo_path === repo);
    setPolicy(found ?? { repo_path: repo, keep_last_n: 0, keep_days: 0, keep_daily: 7, keep_weekly: 4, keep_monthly: 12, keep_yearly: 5 });
    setPreview(null);
    setSaved(false);
  }, [list.data, repo]);

  if (!repo || !policy) return null;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setSaved(false);
    void act.run(async () => {
      list.set(await api.retentionPolicySet({ ...policy, repo_path: repo }));
      setSaved(true);
    });
  };

  return (
    <form className="settings-form settings-card" aria-label="Retention policy" onSubmit={submit}>
      <h4 className="settings-h3">Snapshots kept</h4>
      <p className="settings-muted">0 turns a rule off. The preview only reports: nothing is deleted.</p>
      <ErrorText error={list.error} />
      <div className="settings-row">
        {RETENTION_FIELDS.map((f) => (
          <Field key={f.key} label={f.label}>
            <input
              type="number"
              min={0}
              value={policy[f.key]}
              onChange={(e) => setPolicy({ ...policy, [f.key]: Math.max(0, Math.floor(Number(e.target.value) || 0)) })}
            />
          </Field>
        ))}
      </div>
      <div className="settings-row">
        <Button type="submit" variant="primary" disabled={act.busy}>
          Save retention
        </Button>
        <Button type="button" disabled={act.busy} onClick={() => void act.run(async () => setPreview(await api.retentionPreview(repo)))}>
          Preview retention
        </Button>
        {act.busy && <Spinner small label="Working" />}
        {saved && <span role="status">Saved.</span>}
      </div>
      <ErrorText error={act.error} />
      {preview && (
        <>
          <p role="status">
            {preview.kept} kept, {preview.dropped} not kept of the latest snapshots.
          </p>
          {preview.decisions.length > 0 && (
            <table className="settings-table" aria-label="Retention preview">
              <thead>
                <tr>
                  <th>Snapshot</th>
                  <th>Destination</th>
                  <th>Size</th>
                  <th>Kept as</th>
                </tr>
              </thead>
              <tbody>
                {preview.decisions.slice(0, 200).map((d, i) => (
                  <tr key={i}>
                    <td>{new Date(d.entry.ts).toLocaleString()}</td>
                    <td>{d.entry.destination_id}</td>
                    <td>{formatBytes(d.entry.bytes)}</td>
                    <td>{BUCKETS[d.bucket] ?? d.bucket}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </form>
  );
}
