// Storage tiers of one repository: which destinations are hot, warm and cold storage, after how
// many days a snapshot should move down, and the moves that would be proposed now. The plan
// copies and deletes nothing.
import { useEffect, useState, type FormEvent } from 'react';
import { backupApi as api } from '../../api/commands';
import type { TierPlan, TierPolicy } from '../../api/types';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { listOf, listText } from './backupPolicyText';
import { formatBytes } from './BackupsShared';

type TierLists = Record<'hot' | 'warm' | 'cold', string>;

export function BackupPolicyTiers({ repo }: { repo: string }) {
  const list = useAsync(() => api.tierPolicies(), []);
  const act = useAction();
  const [lists, setLists] = useState<TierLists>({ hot: '', warm: '', cold: '' });
  const [days, setDays] = useState({ warm: 0, cold: 0 });
  const [plan, setPlan] = useState<TierPlan | null>(null);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    const p = list.data?.find((t) => t.repo_path === repo);
    setLists({ hot: listText(p?.hot ?? []), warm: listText(p?.warm ?? []), cold: listText(p?.cold ?? []) });
    setDays({ warm: p?.demote_to_warm_days ?? 0, cold: p?.demote_to_cold_days ?? 0 });
    setPlan(null);
    setSaved(false);
  }, [list.data, repo]);

  if (!repo) return null;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const policy: TierPolicy = {
      repo_path: repo,
      hot: listOf(lists.hot),
      warm: listOf(lists.warm),
      cold: listOf(lists.cold),
      demote_to_warm_days: days.warm,
      demote_to_cold_days: days.cold,
    };
    setSaved(false);
    void act.run(async () => {
      list.set(await api.tierPolicySet(policy));
      setSaved(true);
    });
  };
  const count = (v: string) => Math.max(0, Math.floor(Number(v) || 0));

  return (
    <form className="settings-form settings-card" aria-label="Storage tiers" onSubmit={submit}>
      <h4 className="settings-h3">Storage tiers</h4>
      <p className="settings-muted">Destination ids separated by commas. A destination in no list counts as hot; 0 days turns a move off.</p>
      <ErrorText error={list.error} />
      {(['hot', 'warm', 'cold'] as const).map((tier) => (
        <Field key={tier} label={`${tier[0].toUpperCase()}${tier.slice(1)} destinations`}>
          <input value={lists[tier]} onChange={(e) => setLists({ ...lists, [tier]: e.target.value })} spellCheck={false} />
        </Field>
      ))}
      <div className="settings-row">
        <Field label="Move to warm after (days)">
          <input type="number" min={0} value={days.warm} onChange={(e) => setDays({ ...days, warm: count(e.target.value) })} />
        </Field>
        <Field label="Move to cold after (days)">
          <input type="number" min={0} value={days.cold} onChange={(e) => setDays({ ...days, cold: count(e.target.value) })} />
        </Field>
      </div>
      <div className="settings-row">
        <Button type="submit" variant="primary" disabled={act.busy}>
          Save tiers
        </Button>
        <Button type="button" disabled={act.busy} onClick={() => void act.run(async () => setPlan(await api.tierPlan(repo)))}>
          Plan moves
        </Button>
        {act.busy && <Spinner small label="Working" />}
        {saved && <span role="status">Saved.</span>}
      </div>
      <ErrorText error={act.error} />
      {plan && plan.moves.length === 0 && <p role="status">No snapshot is due to move.</p>}
      {plan && plan.moves.length > 0 && (
        <table className="settings-table" aria-label="Tier moves">
          <thead>
            <tr>
              <th>Snapshot</th>
              <th>On</th>
              <th>Size</th>
              <th>Age (days)</th>
              <th>Move to</th>
            </tr>
          </thead>
          <tbody>
            {plan.moves.map((m, i) => (
              <tr key={i}>
                <td>{new Date(m.entry.ts).toLocaleString()}</td>
                <td>{m.from_destination}</td>
                <td>{formatBytes(m.entry.bytes)}</td>
                <td>{m.age_days}</td>
                <td>{m.to_tier}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </form>
  );
}
