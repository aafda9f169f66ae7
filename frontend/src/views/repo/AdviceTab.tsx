// Advice for the open repository before integrating or releasing: how to bring a branch into
// its base, what the next version should be, what a pull request would carry, conflicts whose
// two sides agree up to white space, and pull requests of the user's accounts left idle.
import { useState } from 'react';
import { api } from '../../api/commands';
import type { AutoConflictEntry, PrUpdatePreview, StrategyAdvice, VersionBumpAdvice } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner } from '../../components/ui';
import { CopyButton } from '../../components/CopyButton';
import { errorText, plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { notifyRepoChanged } from '../../state/repoChanges';
import './advice.css';

const optionLike = (t: string) => t.trim().startsWith('-');

function StrategyCard({ repoPath, branch }: { repoPath: string; branch: string | null }) {
  const [base, setBase] = useState('main');
  const [head, setHead] = useState(branch ?? 'HEAD');
  const [advice, setAdvice] = useState<{ merge: StrategyAdvice; rebase: StrategyAdvice } | null>(null);
  const act = useAction();
  const bad = !base.trim() || !head.trim() || optionLike(base);
  return (
    <section className="advice-card" aria-label="Merge or rebase">
      <h2>Merge or rebase</h2>
      <div className="advice-row">
        <Field label="Base">
          <input aria-label="Base branch" value={base} onChange={(e) => setBase(e.target.value)} />
        </Field>
        <Field label="Branch">
          <input aria-label="Branch to integrate" value={head} onChange={(e) => setHead(e.target.value)} />
        </Field>
        <Button
          small
          disabled={bad}
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              const [merge, rebase] = await Promise.all([api.mergeStrategyAdvise(repoPath, base, head), api.rebaseStrategyAdvise(repoPath, base, head)]);
              setAdvice({ merge, rebase });
            })
          }
        >
          Advise
        </Button>
      </div>
      {optionLike(base) && <ErrorText error="A base must not begin with a dash." />}
      <ErrorText error={act.error} />
      {advice && (
        <div role="status" aria-label="Strategy advice">
          <p>
            {plural(advice.merge.commit_count_ahead, 'commit')} ahead, {advice.merge.commit_count_behind} behind
            {advice.merge.has_merge_commits ? ', with merge commits' : ''}.
          </p>
          <p>
            Merging: <Badge tone="accent">{advice.merge.strategy}</Badge> {advice.merge.rationale}
          </p>
          <p>
            Rebasing: <Badge tone="accent">{advice.rebase.strategy}</Badge> {advice.rebase.rationale}
          </p>
        </div>
      )}
    </section>
  );
}

function VersionCard({ repoPath }: { repoPath: string }) {
  const [baseRef, setBaseRef] = useState('');
  const [advice, setAdvice] = useState<VersionBumpAdvice | null>(null);
  const act = useAction();
  return (
    <section className="advice-card" aria-label="Version bump">
      <h2>Version bump</h2>
      <div className="advice-row">
        <Field label="Since (empty: the last 10 commits)">
          <input aria-label="Since revision" value={baseRef} placeholder="v1.2.0" onChange={(e) => setBaseRef(e.target.value)} />
        </Field>
        <Button small disabled={optionLike(baseRef)} busy={act.busy} onClick={() => void act.run(async () => setAdvice(await api.versionBumpAdvise(repoPath, baseRef.trim() ? baseRef.trim() : null)))}>
          Advise
        </Button>
      </div>
      {optionLike(baseRef) && <ErrorText error="A revision must not begin with a dash." />}
      <ErrorText error={act.error} />
      {advice && (
        <div role="status" aria-label="Version advice">
          <p>
            {advice.current ? `${advice.current} → ` : ''}
            <strong>{advice.suggested}</strong> <Badge tone="accent">{advice.bump}</Badge>
          </p>
          <p>{advice.rationale}</p>
          {advice.signals.length > 0 && <p className="advice-muted">Found: {advice.signals.join(', ')}.</p>}
        </div>
      )}
    </section>
  );
}

function PrPreviewCard({ repoPath }: { repoPath: string }) {
  const [base, setBase] = useState('origin/main');
  const [preview, setPreview] = useState<PrUpdatePreview | null>(null);
  const act = useAction();
  return (
    <section className="advice-card" aria-label="Pull-request preview">
      <h2>Pull-request preview</h2>
      <div className="advice-row">
        <Field label="Against">
          <input aria-label="Pull request base" value={base} onChange={(e) => setBase(e.target.value)} />
        </Field>
        <Button small disabled={optionLike(base)} busy={act.busy} onClick={() => void act.run(async () => setPreview(await api.prUpdatePreview(repoPath, base.trim() ? base.trim() : null)))}>
          Preview
        </Button>
      </div>
      {optionLike(base) && <ErrorText error="A base must not begin with a dash." />}
      <ErrorText error={act.error} />
      {preview && (
        <div role="status" aria-label="Pull request preview">
          <p>
            {preview.branch || '(no branch)'}: {preview.diff_summary || 'no changes against the base'}
          </p>
          <pre className="advice-output" aria-label="Proposed description">
            {preview.proposed_description}
          </pre>
          <CopyButton text={preview.proposed_description} label="Copy description" />
        </div>
      )}
    </section>
  );
}

function ConflictCard({ repoPath }: { repoPath: string }) {
  const [entries, setEntries] = useState<AutoConflictEntry[] | null>(null);
  const [done, setDone] = useState<string[]>([]);
  const act = useAction();
  const scan = () =>
    void act.run(async () => {
      setEntries(await api.conflictAutoScan(repoPath));
    });
  return (
    <section className="advice-card" aria-label="Conflict auto-resolution">
      <h2>Conflicts that settle themselves</h2>
      <p className="advice-muted">Conflicts whose two sides hold the same text, up to white space, can be settled and staged.</p>
      <Button small busy={act.busy} onClick={scan}>
        Look for settled conflicts
      </Button>
      <ErrorText error={act.error} />
      {entries && entries.length === 0 && <EmptyState title="No conflicted files" />}
      {entries && entries.length > 0 && (
        <ul className="advice-list" aria-label="Conflicted files">
          {entries.map((e) => (
            <li key={e.path}>
              <span className="mono advice-grow">{e.path}</span>
              <Badge tone={e.resolved ? 'ok' : 'warn'}>{e.kind}</Badge>
              {e.resolved && !done.includes(e.path) && (
                <Button
                  small
                  variant="primary"
                  onClick={() =>
                    void act.run(async () => {
                      const r = await api.conflictAutoApply(repoPath, e.path);
                      if (r.applied) {
                        setDone((d) => [...d, e.path]);
                        notifyRepoChanged(repoPath);
                      } else {
                        act.setError(`${e.path} changed meanwhile and no longer settles (${r.kind}).`);
                      }
                    })
                  }
                >
                  Settle and stage
                </Button>
              )}
              {done.includes(e.path) && <span className="advice-muted">settled</span>}
              {!e.resolved && <span className="advice-muted">needs you</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function StalePrCard() {
  const policy = useAsync(() => api.stalePrPolicyGet(), []);
  const [scanned, setScanned] = useState(false);
  const list = useAsync(() => api.stalePrScan(), [], scanned);
  const [prDays, setPrDays] = useState<string | null>(null);
  const [reviewDays, setReviewDays] = useState<string | null>(null);
  const act = useAction();
  const p = policy.data;
  const pr = prDays ?? (p ? String(p.stale_pr_days) : '7');
  const rv = reviewDays ?? (p ? String(p.stale_review_days) : '3');
  const whole = (t: string) => /^\d+$/.test(t) && Number(t) <= 4294967295;
  return (
    <section className="advice-card" aria-label="Stale pull requests">
      <h2>Stale pull requests</h2>
      <ErrorText error={policy.error} />
      <div className="advice-row">
        <Field label="Idle days">
          <input aria-label="Idle days" type="number" min={1} value={pr} onChange={(e) => setPrDays(e.target.value)} />
        </Field>
        <Field label="Idle days once reviewed">
          <input aria-label="Idle days once reviewed" type="number" min={1} value={rv} onChange={(e) => setReviewDays(e.target.value)} />
        </Field>
        <Button small disabled={!whole(pr) || !whole(rv)} busy={act.busy} onClick={() => void act.run(async () => policy.set(await api.stalePrPolicySet(Number(pr), Number(rv))))}>
          Save
        </Button>
        <Button small onClick={() => (scanned ? void list.reload() : setScanned(true))} busy={list.loading && scanned}>
          Find stale pull requests
        </Button>
      </div>
      {(!whole(pr) || !whole(rv)) && <ErrorText error="The days must be whole numbers." />}
      <ErrorText error={act.error} />
      <ErrorText error={scanned ? list.error : null} />
      {scanned && list.loading && !list.data && <Spinner label="Asking the forges" />}
      {list.data && list.data.length === 0 && <EmptyState title="Nothing stale">No open pull request of your accounts has been idle that long.</EmptyState>}
      {list.data && list.data.length > 0 && (
        <ul className="advice-list" aria-label="Stale pull requests">
          {list.data.map((s) => (
            <li key={`${s.host}/${s.repo}#${s.number}`}>
              <span className="advice-grow">
                {s.repo}#{s.number} {s.title} <span className="advice-muted">· {s.author} · {plural(s.days_stale, 'day')} idle</span>
              </span>
              {s.review_decision && <Badge>{s.review_decision}</Badge>}
              {s.dismissed ? (
                <Badge>dismissed</Badge>
              ) : (
                <Button
                  small
                  onClick={() =>
                    void act.run(async () => {
                      await api.stalePrDismiss(s.repo, s.number);
                      await list.reload();
                    })
                  }
                >
                  Dismiss for a week
                </Button>
              )}
              {/^https:\/\/\S+$/.test(s.web_url) && (
                <Button small onClick={() => void api.openUrl(s.web_url).catch((e) => act.setError(errorText(e)))}>
                  Open
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function AdviceTab({ repoPath, branch }: { repoPath: string; branch: string | null }) {
  return (
    <div className="advice-tab" aria-label="Advice">
      <StrategyCard repoPath={repoPath} branch={branch} />
      <VersionCard repoPath={repoPath} />
      <PrPreviewCard repoPath={repoPath} />
      <ConflictCard repoPath={repoPath} />
      <StalePrCard />
    </div>
  );
}
