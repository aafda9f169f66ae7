// Tags, cherry-picks and merges by dragging: a commit dropped on the tag or cherry-pick target,
// a branch dropped on the merge target (or chosen in the lists), then git runs and its output
// is shown whether it succeeded or not.
import { useState, type DragEvent, type ReactNode } from 'react';
import { api, workbenchApi } from '../../api/commands';
import type { GitOpResult } from '../../api/types';
import { Button, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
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

export function HistoryOps({ repoPath, version = 0, onChanged }: { repoPath: string; version?: number; onChanged?: () => void }) {
  const log = useAsync(() => api.log(repoPath, 40), [repoPath, version]);
  const branches = useAsync(() => api.branches(repoPath), [repoPath, version]);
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

  const changed = () => {
    void log.reload();
    void branches.reload();
    onChanged?.();
  };
  const local = branches.data?.local ?? [];
  const current = local.find((b) => b.is_head)?.name ?? '';
  const short = (oid: string) => log.data?.find((c) => c.oid === oid)?.short_oid ?? oid.slice(0, 7);

  return (
    <section className="ins-chart wb-section" aria-label="Tag, cherry-pick and merge">
      <h3 className="ins-chart-title">
        Tag, cherry-pick and merge
        {(log.loading || branches.loading) && <Spinner small label="Reading history" />}
      </h3>
      <ErrorText error={log.error ?? branches.error} />
      <div className="wb-ops">
        <div className="wb-source">
          <p className="ins-empty">Drag a commit or a branch onto a target.</p>
          <ul className="ins-list wb-commits" aria-label="Commits">
            {(log.data ?? []).map((c) => (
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
                <Button small variant="ghost" aria-label={`Tag ${c.short_oid}`} onClick={() => setTagOid(c.oid)}>
                  Tag
                </Button>
                <Button small variant="ghost" aria-label={`Pick ${c.short_oid}`} onClick={() => setPickOid(c.oid)}>
                  Pick
                </Button>
              </li>
            ))}
          </ul>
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
            <GitOpOutput result={pick.result} label="Cherry-pick output" />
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
            <GitOpOutput result={merge.result} label="Merge output" />
          </DropTarget>
        </div>
      </div>
    </section>
  );
}
