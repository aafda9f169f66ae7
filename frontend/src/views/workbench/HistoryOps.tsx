// Tags, cherry-picks and merges by dragging: a commit dropped on the tag or cherry-pick target,
// a branch dropped on the merge target (or chosen in the lists), then git runs and its output
// is shown whether it succeeded or not. The commits listed are the current branch's, another
// branch's own (those a cherry-pick brings over) or the newest of every branch. A cherry-pick or
// merge stopped by a conflict is left as git leaves it, with its Continue and Abort here.
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { useWholeRows } from '../../lib/wholeRows';
import { api, workbenchApi } from '../../api/commands';
import type { GitOpResult } from '../../api/types';
import { Button, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { notifyRepoChanged } from '../../state/repoChanges';
import { useRepoState } from '../../state/repoState';
import { OperationBar } from '../conflicts/OperationBar';
import { allSource, branchSource, currentSource, readSourceCommits, type CommitSource } from './branchCommits';
import { GitOpOutput } from './GitOpOutput';

const COMMIT = 'text/x-qm-commit';
const BRANCH = 'text/x-qm-branch';

function DropTarget({ label, kind, onDropped, children }: { label: string; kind: string; onDropped: (v: string) => void; children: ReactNode }) {
  const [over, setOver] = useState(false);
  return (
    <div
      className={`wb-drop${over ? ' wb-drop-over' : ''}`}
      aria-label={label}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e: DragEvent) => {
        e.preventDefault();
        setOver(false);
        const v = e.dataTransfer?.getData(kind) || e.dataTransfer?.getData('text/plain');
        if (v) onDropped(v);
      }}
    >
      {children}
    </div>
  );
}

/** Runs one operation: busy while it runs, its answer or its refusal kept. */
function useOp() {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<GitOpResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  async function run(op: () => Promise<GitOpResult>, after: () => void) {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      setResult(await op());
      after();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return { busy, result, error, run };
}

/** A commit another view hands over to be cherry-picked; a new `n` hands it over again. */
export interface PickRequest {
  oid: string;
  n: number;
}

export function HistoryOps({
  repoPath,
  version = 0,
  onChanged,
  pick: handed,
}: {
  repoPath: string;
  version?: number;
  onChanged?: () => void;
  pick?: PickRequest | null;
}) {
  const [source, setSource] = useState<CommitSource>(currentSource);
  const log = useAsync(() => readSourceCommits(repoPath, source), [repoPath, version, source]);
  const branches = useAsync(() => api.branches(repoPath), [repoPath, version]);
  const repo = useRepoState(repoPath);
  const [tagOid, setTagOid] = useState('');
  const [tagName, setTagName] = useState('');
  const [annotated, setAnnotated] = useState(false);
  const [tagMessage, setTagMessage] = useState('');
  const [force, setForce] = useState(false);
  const [pickOid, setPickOid] = useState('');
  const [noCommit, setNoCommit] = useState(false);
  const [from, setFrom] = useState('');
  const [into, setInto] = useState('');
  const [noFf, setNoFf] = useState(false);
  const tag = useOp();
  const pick = useOp();
  const merge = useOp();
  useEffect(() => {
    if (handed) setPickOid(handed.oid);
  }, [handed]);

  const changed = () => {
    void log.reload();
    void branches.reload();
    // The header and the operation bar learn of a stopped cherry-pick or merge.
    notifyRepoChanged(repoPath);
    onChanged?.();
  };
  const local = branches.data?.local ?? [];
  const remote = branches.data?.remote ?? [];
  const current = local.find((b) => b.is_head)?.name ?? '';
  const commits = log.data?.commits ?? [];
  const commitList = useRef<HTMLUListElement>(null);
  useWholeRows(commitList, [commits]);
  const short = (oid: string) => commits.find((c) => c.oid === oid)?.short_oid ?? oid.slice(0, 7);
  const sourceName = (s: CommitSource) => (s === currentSource ? current || 'HEAD' : s === allSource ? 'every branch' : s.slice(s.indexOf(':') + 1));
  // A branch chosen here that is gone after a change (deleted, renamed) gives way to the current one.
  const known = (s: CommitSource) =>
    s === currentSource || s === allSource || local.some((b) => branchSource(b.name, false) === s) || remote.some((b) => branchSource(b.name, true) === s);
  useEffect(() => {
    if (branches.data && !known(source)) setSource(currentSource);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [branches.data, source]);
  const empty =
    source === currentSource
      ? 'No commits yet.'
      : source === allSource
        ? 'No commits on any branch.'
        : `Every commit of ${sourceName(source)} is on ${current || 'HEAD'} already.`;

  return (
    <section className="ins-chart wb-section" aria-label="Tag, cherry-pick and merge">
      <h3 className="ins-chart-title">
        Tag, cherry-pick and merge
        {(log.loading || branches.loading) && <Spinner small label="Reading history" />}
      </h3>
      <ErrorText error={log.error ?? branches.error} />
      {repo.mergeState && repo.op && <OperationBar repoPath={repoPath} state={repo.mergeState} onChanged={changed} />}
      <div className="wb-ops">
        <div className="wb-source">
          <p className="ins-empty">Drag a commit or a branch onto a target.</p>
          <label className="wb-source-pick">
            Commits of{' '}
            <select aria-label="Commits of" value={source} onChange={(e) => setSource(e.target.value)}>
              <option value={currentSource}>{current ? `${current} (current)` : 'the current branch'}</option>
              {local
                .filter((b) => !b.is_head)
                .map((b) => (
                  <option key={`l-${b.name}`} value={branchSource(b.name, false)}>
                    {b.name}
                  </option>
                ))}
              {remote.map((b) => (
                <option key={`r-${b.name}`} value={branchSource(b.name, true)}>
                  {b.name}
                </option>
              ))}
              <option value={allSource}>All branches</option>
            </select>
          </label>
          {source !== currentSource && source !== allSource && log.data && (
            <p className="ins-empty" role="note">
              {commits.length > 0 ? `The commits of ${sourceName(source)} that ${current || 'HEAD'} does not have.` : empty}
            </p>
          )}
          {(source === currentSource || source === allSource) && log.data && commits.length === 0 && <p className="ins-empty">{empty}</p>}
          <ul className="ins-list wb-commits" aria-label="Commits" tabIndex={0} ref={commitList}>
            {commits.map((c) => (
              <li
                key={c.oid}
                draggable
                data-oid={c.oid}
                onDragStart={(e) => {
                  e.dataTransfer?.setData(COMMIT, c.oid);
                  e.dataTransfer?.setData('text/plain', c.oid);
                }}
              >
                <code>{c.short_oid}</code>
                <span className="ins-path" title={c.summary}>
                  {c.summary}
                </span>
                {log.data?.picked?.[c.oid] && (
                  <span className="wb-picked" title={`${current || 'HEAD'} has ${log.data.picked[c.oid]}, a commit with the same subject and author`}>
                    picked as {log.data.picked[c.oid]}
                  </span>
                )}
                <Button small variant="ghost" aria-label={`Tag ${c.short_oid}`} onClick={() => setTagOid(c.oid)}>
                  Tag
                </Button>
                <Button small variant="ghost" aria-label={`Pick ${c.short_oid}`} onClick={() => setPickOid(c.oid)}>
                  Pick
                </Button>
              </li>
            ))}
          </ul>
          {log.data?.more && <p className="ins-empty">The newest {commits.length} are shown.</p>}
          <p className="ins-summary wb-branches" aria-label="Branches">
            {local.map((b) => (
              <span
                key={b.name}
                className={`wb-chip${b.is_head ? ' wb-chip-head' : ''}`}
                draggable
                onDragStart={(e) => {
                  e.dataTransfer?.setData(BRANCH, b.name);
                  e.dataTransfer?.setData('text/plain', b.name);
                }}
              >
                {b.name}
              </span>
            ))}
          </p>
        </div>
        <div className="wb-targets">
          <DropTarget label="Tag target" kind={COMMIT} onDropped={setTagOid}>
            <form
              className="ins-summary"
              onSubmit={(e) => {
                e.preventDefault();
                void tag.run(() => workbenchApi.tag(repoPath, tagOid, tagName, annotated ? tagMessage : null, annotated, force), changed);
              }}
            >
              <strong>Tag</strong>
              <span className="wb-oid">{tagOid ? short(tagOid) : 'drop a commit'}</span>
              <input aria-label="Tag name" placeholder="v1.0" value={tagName} onChange={(e) => setTagName(e.target.value)} size={10} />
              <label>
                <input type="checkbox" checked={annotated} onChange={(e) => setAnnotated(e.target.checked)} /> annotated
              </label>
              {annotated && <input aria-label="Tag message" placeholder="message" value={tagMessage} onChange={(e) => setTagMessage(e.target.value)} />}
              <label>
                <input type="checkbox" checked={force} onChange={(e) => setForce(e.target.checked)} /> replace
              </label>
              <Button type="submit" busy={tag.busy} disabled={!tagOid || tagName.trim() === ''}>
                Create tag
              </Button>
            </form>
            <ErrorText error={tag.error} />
            <GitOpOutput result={tag.result} label="Tag output" />
          </DropTarget>
          <DropTarget label="Cherry-pick target" kind={COMMIT} onDropped={setPickOid}>
            <p className="ins-summary">
              <strong>Cherry-pick</strong>
              <span className="wb-oid">{pickOid ? short(pickOid) : 'drop a commit'}</span> onto {current || 'HEAD'}
              <label>
                <input type="checkbox" checked={noCommit} onChange={(e) => setNoCommit(e.target.checked)} /> without committing
              </label>
              <Button busy={pick.busy} disabled={!pickOid} onClick={() => void pick.run(() => workbenchApi.cherryPick(repoPath, pickOid, noCommit), changed)}>
                Cherry-pick
              </Button>
            </p>
            <ErrorText error={pick.error} />
            <GitOpOutput result={pick.result} label="Cherry-pick output" stepsShown />
          </DropTarget>
          <DropTarget label="Merge target" kind={BRANCH} onDropped={setFrom}>
            <p className="ins-summary">
              <strong>Merge</strong>
              <select aria-label="Merge from" value={from} onChange={(e) => setFrom(e.target.value)}>
                <option value="">branch…</option>
                {local.map((b) => (
                  <option key={b.name} value={b.name}>
                    {b.name}
                  </option>
                ))}
              </select>
              into
              <select aria-label="Merge into" value={into} onChange={(e) => setInto(e.target.value)}>
                <option value="">{current ? `${current} (current)` : 'current'}</option>
                {local
                  .filter((b) => !b.is_head)
                  .map((b) => (
                    <option key={b.name} value={b.name}>
                      {b.name}
                    </option>
                  ))}
              </select>
              <label>
                <input type="checkbox" checked={noFf} onChange={(e) => setNoFf(e.target.checked)} /> always a merge commit
              </label>
              <Button busy={merge.busy} disabled={!from} onClick={() => void merge.run(() => workbenchApi.merge(repoPath, from, into || null, noFf), changed)}>
                Merge
              </Button>
            </p>
            <ErrorText error={merge.error} />
            <GitOpOutput result={merge.result} label="Merge output" stepsShown />
          </DropTarget>
        </div>
      </div>
    </section>
  );
}
