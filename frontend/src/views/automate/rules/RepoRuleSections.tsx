// The switches of one repository's own rules: push after N commits, milestone tags, pruning of
// branches whose upstream is gone, pull on focus and the stale archive.
import { useEffect, useState } from 'react';
import { api } from '../../../api/commands';
import type { CountPushRunResult, FocusPullResult, MilestoneTagResult, PruneApplyResult, StaleRepo } from '../../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../../components/ui';
import { fullDate, plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { Output, RuleCard } from './ruleShared';

export function CountPushSection({ repo }: { repo: string }) {
  const status = useAsync(() => api.countPushGet(repo), [repo]);
  const [threshold, setThreshold] = useState('5');
  const [ran, setRan] = useState<CountPushRunResult | null>(null);
  const act = useAction();
  useEffect(() => {
    if (status.data) setThreshold(String(status.data.threshold || 5));
  }, [status.data]);
  const n = Number.parseInt(threshold, 10);
  const valid = Number.isInteger(n) && n >= 1 && n <= 4294967295;
  const set = (enabled: boolean) =>
    void act.run(async () => status.set(await api.countPushSet(repo, enabled, valid ? n : 1)));
  const s = status.data;
  return (
    <RuleCard title="Push after N commits">
      {status.loading && !s && <Spinner label="Reading the push rule" />}
      <ErrorText error={status.error} />
      {s && (
        <>
          <div className="rules-row">
            <Toggle checked={s.enabled} onChange={set} label="Push after N commits" />
            <Field label="Commits before a push">
              <input aria-label="Commits before a push" type="number" min={1} value={threshold} onChange={(e) => setThreshold(e.target.value)} />
            </Field>
            <Button small onClick={() => set(s.enabled)} disabled={!valid} busy={act.busy}>
              Save
            </Button>
          </div>
          {!valid && <ErrorText error="The number of commits must be a whole number of at least 1." />}
          <p className="rules-muted">
            {plural(s.since_anchor, 'commit')} since the last push{s.anchor_commit ? ` (from ${s.anchor_commit.slice(0, 8)})` : ''}.
          </p>
          <div className="rules-row">
            <Button
              small
              busy={act.busy}
              onClick={() =>
                void act.run(async () => {
                  setRan(null);
                  setRan(await api.countPushCheck(repo));
                  await status.reload();
                })
              }
            >
              Check now
            </Button>
          </div>
        </>
      )}
      <ErrorText error={act.error} />
      {ran && <p role="status">{ran.pushed ? `Pushed after ${plural(ran.since_anchor, 'new commit')}.` : ran.reason}</p>}
    </RuleCard>
  );
}

export function MilestoneSection({ repo }: { repo: string }) {
  const status = useAsync(() => api.milestoneTagGet(repo), [repo]);
  const [every, setEvery] = useState('0');
  const [nth, setNth] = useState('0');
  const [made, setMade] = useState<MilestoneTagResult | null>(null);
  const act = useAction();
  useEffect(() => {
    if (status.data) {
      setEvery(String(status.data.commits_every));
      setNth(String(status.data.friday_every_nth));
    }
  }, [status.data]);
  const whole = (t: string) => /^\d+$/.test(t) && Number(t) <= 4294967295;
  const s = status.data;
  return (
    <RuleCard title="Milestone tags">
      {status.loading && !s && <Spinner label="Reading milestone tags" />}
      <ErrorText error={status.error} />
      <div className="rules-row">
        <Field label="Tag every N commits (0: off)">
          <input aria-label="Tag every N commits" type="number" min={0} value={every} onChange={(e) => setEvery(e.target.value)} />
        </Field>
        <Field label="Tag every Nth Friday (0: off)">
          <input aria-label="Tag every Nth Friday" type="number" min={0} value={nth} onChange={(e) => setNth(e.target.value)} />
        </Field>
        <Button
          small
          disabled={!whole(every) || !whole(nth)}
          busy={act.busy}
          onClick={() => void act.run(async () => status.set(await api.milestoneTagSet(repo, Number(every), Number(nth))))}
        >
          Save
        </Button>
      </div>
      {(!whole(every) || !whole(nth)) && <ErrorText error="Both intervals must be whole numbers (0 switches a rule off)." />}
      {s && (
        <p className="rules-muted">
          {plural(s.head_commit_count, 'commit')}.{' '}
          {s.tag_suggested && s.suggested_tag ? `Due: ${s.suggested_tag} (${s.reason}).` : 'No tag is due.'}
          {s.last_tag_epoch > 0 && ` Last tag made ${fullDate(s.last_tag_epoch)}.`}
        </p>
      )}
      {s?.tag_suggested && s.suggested_tag && (
        <Button
          small
          variant="primary"
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              setMade(await api.milestoneTagApply(repo, s.suggested_tag!, null));
              await status.reload();
            })
          }
        >
          Make {s.suggested_tag}
        </Button>
      )}
      <ErrorText error={act.error} />
      {made && (
        <div role="status">
          <p>{made.tagged ? `Made the tag ${made.tag}.` : `The tag ${made.tag} was not made.`}</p>
          {!made.tagged && <Output label="Tag output" text={made.stderr} />}
        </div>
      )}
    </RuleCard>
  );
}

export function PruneSection({ repo }: { repo: string }) {
  const setting = useAsync(() => api.branchPruneGet(repo), [repo]);
  const [candidates, setCandidates] = useState<string[] | null>(null);
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [applied, setApplied] = useState<PruneApplyResult | null>(null);
  const act = useAction();
  const confirm = useConfirm();
  const scan = () =>
    void act.run(async () => {
      setApplied(null);
      const list = await api.branchPruneScan(repo);
      setCandidates(list.map((c) => c.branch));
      setPicked(new Set(list.map((c) => c.branch)));
    });
  const apply = async () => {
    const names = [...picked];
    if (!(await confirm({ title: `Delete ${plural(names.length, 'branch', 'branches')}?`, message: `${names.join(', ')} are deleted even when not merged.`, confirmLabel: 'Delete', danger: true })))
      return;
    await act.run(async () => {
      setApplied(await api.branchPruneApply(repo, names));
      setCandidates(null);
    });
  };
  return (
    <RuleCard title="Branch pruning">
      <ErrorText error={setting.error} />
      {setting.data && (
        <div className="rules-row">
          <Toggle
            checked={setting.data.enabled}
            onChange={(v) => void act.run(async () => setting.set(await api.branchPruneSet(repo, v)))}
            label="Prune merged branches by themselves"
          />
          <span className="rules-muted">Every six hours, merged branches whose online copy is gone are removed.</span>
        </div>
      )}
      <div className="rules-row">
        <Button small onClick={scan} busy={act.busy}>
          Find branches whose upstream is gone
        </Button>
      </div>
      {candidates && candidates.length === 0 && <EmptyState title="Nothing to prune" />}
      {candidates && candidates.length > 0 && (
        <>
          <ul className="rules-list" aria-label="Branches to prune">
            {candidates.map((b) => (
              <li key={b}>
                <label>
                  <input
                    type="checkbox"
                    checked={picked.has(b)}
                    onChange={(e) => {
                      const next = new Set(picked);
                      if (e.target.checked) next.add(b);
                      else next.delete(b);
                      setPicked(next);
                    }}
                  />{' '}
                  {b}
                </label>
              </li>
            ))}
          </ul>
          <Button small variant="danger" disabled={picked.size === 0} onClick={() => void apply()}>
            Delete selected
          </Button>
        </>
      )}
      <ErrorText error={act.error} />
      {applied && (
        <p role="status">
          {applied.deleted.length > 0 && `Deleted ${applied.deleted.join(', ')}. `}
          {applied.failed.length > 0 && `Not deleted: ${applied.failed.join(', ')}.`}
        </p>
      )}
    </RuleCard>
  );
}

export function FocusPullSection({ repo }: { repo: string }) {
  const setting = useAsync(() => api.focusPullGet(repo), [repo]);
  const [ran, setRan] = useState<FocusPullResult | null>(null);
  const act = useAction();
  const s = setting.data;
  return (
    <RuleCard title="Pull on focus">
      <ErrorText error={setting.error} />
      {s && (
        <>
          <div className="rules-row">
            <Toggle checked={s.enabled} onChange={(v) => void act.run(async () => setting.set(await api.focusPullSet(repo, v)))} label="Pull when the window gains focus" />
            <span className="rules-muted">A clean tree is fast-forwarded at most once a minute.</span>
          </div>
          {s.last_run_epoch > 0 && <p className="rules-muted">Last pull {fullDate(s.last_run_epoch)}.</p>}
        </>
      )}
      <Button
        small
        busy={act.busy}
        onClick={() =>
          void act.run(async () => {
            setRan(null);
            setRan(await api.focusPullRun(repo));
            await setting.reload();
          })
        }
      >
        Pull now
      </Button>
      <ErrorText error={act.error} />
      {ran && (
        <div role="status" aria-label="Pull result">
          <p>{ran.ran ? (ran.fast_forward ? 'Pulled: up to date.' : 'Pulled.') : `Not pulled: ${ran.reason}.`}</p>
          <Output label="Pull output" text={ran.ran ? ran.stdout : ran.stderr} />
        </div>
      )}
    </RuleCard>
  );
}

export function StaleArchiveSection({ repo, repos }: { repo: string; repos: string[] }) {
  const status = useAsync(() => api.staleArchiveGet(repo), [repo]);
  const [days, setDays] = useState('60');
  const [stale, setStale] = useState<StaleRepo[] | null>(null);
  const act = useAction();
  useEffect(() => {
    if (status.data) setDays(String(status.data.stale_days || 60));
  }, [status.data]);
  const valid = /^\d+$/.test(days) && Number(days) >= 1 && Number(days) <= 4294967295;
  const s = status.data;
  return (
    <RuleCard title="Stale repository archive">
      <ErrorText error={status.error} />
      {s && (
        <>
          <p className="rules-muted">
            {s.last_commit_epoch > 0 ? `Last commit ${plural(s.days_since_last_commit, 'day')} ago.` : 'No commit could be read.'}{' '}
            {s.archived && <Badge>archived</Badge>}
          </p>
          <div className="rules-row">
            <Field label="Stale after days">
              <input aria-label="Stale after days" type="number" min={1} value={days} onChange={(e) => setDays(e.target.value)} />
            </Field>
            <Toggle
              checked={s.archived}
              onChange={(v) => void act.run(async () => status.set(await api.staleArchiveSet(repo, valid ? Number(days) : s.stale_days, v)))}
              label="Archived"
            />
            <Button small disabled={!valid} busy={act.busy} onClick={() => void act.run(async () => status.set(await api.staleArchiveSet(repo, Number(days), s.archived)))}>
              Save
            </Button>
          </div>
          {!valid && <ErrorText error="The number of days must be a whole number of at least 1." />}
        </>
      )}
      <Button small busy={act.busy} onClick={() => void act.run(async () => setStale(await api.staleArchiveScan(repos)))}>
        Find stale repositories
      </Button>
      <ErrorText error={act.error} />
      {stale && stale.length === 0 && <p role="status">No repository is stale.</p>}
      {stale && stale.length > 0 && (
        <ul className="rules-list" aria-label="Stale repositories">
          {stale.map((r) => (
            <li key={r.repo}>
              {r.repo} · {plural(r.days_since_last_commit, 'day')} without a commit (limit {r.stale_days})
            </li>
          ))}
        </ul>
      )}
    </RuleCard>
  );
}
