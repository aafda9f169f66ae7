// Advanced, for one chosen repository: how its storage is spent (object store, packs, disk use),
// its HEAD reflog, repacking, sparse checkout, shallow or incremental fetches with what Git
// answered, its proxies, SSH key and submodule URLs, its second factor and compliance reports; above them the vault's idle lock, the import of a
// dependency scanner's report and the restore drill. Nothing runs until the user
// asks; each part shows its own progress and error.
import { useEffect, useState, type FormEvent } from 'react';
import {
  advancedApi,
  type DiskUsageReport,
  type GitRunResult,
  type OdbSummary,
  type PackMmapStatus,
  type ReflogEntry,
  type RepackResult,
  type SparseCheckoutReply,
} from '../../../api/advanced';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../../components/ui';
import { fullDate, plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { KnownRepoSelect } from '../../repos/KnownRepoSelect';
import { formatBytes } from '../BackupsShared';
import { Compliance } from './Compliance';
import { RepoNetwork } from './RepoNetwork';
import { RestoreDrill } from './RestoreDrill';
import { ScanImport } from './ScanImport';
import { IdleLock, SecondFactor } from './SecuritySettings';

export function AdvancedSection() {
  const [repo, setRepo] = useState('');
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Advanced</h2>
      <IdleLock />
      <ScanImport />
      <RestoreDrill />
      <KnownRepoSelect value={repo} onChange={setRepo} hint="Maintenance works on this repository only." />
      {repo && (
        <div key={repo} className="settings-section">
          <StorageReadings repo={repo} />
          <Reflog repo={repo} />
          <Repack repo={repo} />
          <SparseCheckout repo={repo} />
          <Fetches repo={repo} />
          <RepoNetwork repo={repo} />
          <SecondFactor repo={repo} />
          <Compliance repo={repo} />
        </div>
      )}
    </div>
  );
}

interface Storage {
  odb: OdbSummary;
  packs: PackMmapStatus;
  usage: DiskUsageReport;
}

function StorageReadings({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [storage, setStorage] = useState<Storage | null>(null);
  const read = () =>
    run(async () => {
      const [odb, packs, usage] = await Promise.all([advancedApi.odbSummary(repo), advancedApi.packStatus(repo), advancedApi.diskUsage(repo)]);
      setStorage({ odb, packs, usage });
    });
  return (
    <section aria-label="Storage">
      <h3 className="settings-h3">Object store and disk usage</h3>
      <div className="settings-row">
        <Button busy={busy} onClick={() => void read()}>
          {storage ? 'Read again' : 'Read storage'}
        </Button>
        {busy && <Spinner small label="Reading storage" />}
      </div>
      {storage && (
        <div className="settings-card">
          <dl className="settings-facts">
            <dt>Loose objects</dt>
            <dd>
              {storage.odb.loose_objects} ({formatBytes(storage.odb.loose_bytes)})
            </dd>
            <dt>Packs</dt>
            <dd>
              {plural(storage.odb.pack_count, 'pack')}, about {storage.odb.packed_objects} objects ({formatBytes(storage.odb.packed_bytes)})
            </dd>
            <dt>Git folder</dt>
            <dd>{formatBytes(storage.usage.git_dir_bytes)}</dd>
            <dt>Working tree</dt>
            <dd>
              {formatBytes(storage.usage.working_tree_bytes)} in {plural(storage.usage.total_files, 'file')}
              {storage.usage.skipped_dirs > 0 && ` (${plural(storage.usage.skipped_dirs, 'dependency or build folder')} not counted)`}
            </dd>
          </dl>
          {storage.packs.packs.length > 0 && (
            <ul className="settings-list" aria-label="Pack files">
              {storage.packs.packs.map((p) => (
                <li key={p.name} className="settings-list-item">
                  <span className="mono settings-grow">{p.name}</span>
                  <span>
                    {formatBytes(p.bytes)} · {p.objects === null ? 'no index' : `about ${p.objects} objects`}
                  </span>
                </li>
              ))}
            </ul>
          )}
          <h4 className="settings-h3">Largest folders</h4>
          <ul className="settings-list" aria-label="Largest folders">
            {storage.usage.top_dirs.map((d) => (
              <li key={d.name} className="settings-list-item">
                <span className="mono settings-grow">{d.name}</span>
                <span>
                  {formatBytes(d.bytes)} · {plural(d.files, 'file')}
                </span>
              </li>
            ))}
          </ul>
          <h4 className="settings-h3">By extension</h4>
          <ul className="settings-list" aria-label="Largest extensions">
            {storage.usage.top_extensions.map((e) => (
              <li key={e.ext} className="settings-list-item">
                <span className="mono settings-grow">{e.ext}</span>
                <span>
                  {formatBytes(e.bytes)} · {plural(e.files, 'file')}
                </span>
              </li>
            ))}
          </ul>
        </div>
      )}
      <ErrorText error={error} />
    </section>
  );
}

function Reflog({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [limit, setLimit] = useState('100');
  const [entries, setEntries] = useState<ReflogEntry[] | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const n = Number(limit.trim() || '0');
    if (!Number.isInteger(n) || n < 0) return void run(() => Promise.reject('The number of entries is a whole number (0 shows 1000).'));
    void run(async () => setEntries(await advancedApi.reflogRead(repo, n)));
  };
  return (
    <section aria-label="Reflog">
      <h3 className="settings-h3">Reflog</h3>
      <form className="settings-row" onSubmit={submit}>
        <Field label="Entries" hint="0 shows 1000; at most 5000.">
          <input className="qm-input" inputMode="numeric" aria-label="Entries" value={limit} onChange={(e) => setLimit(e.target.value)} />
        </Field>
        <Button type="submit" busy={busy}>
          Show reflog
        </Button>
      </form>
      {entries &&
        (entries.length === 0 ? (
          <p className="settings-muted settings-none">HEAD has no reflog.</p>
        ) : (
          <ul className="settings-list settings-picklist" aria-label="Reflog entries">
            {entries.map((e) => (
              <li key={e.index} className="settings-list-item">
                <span className="mono">{e.short_new_oid}</span>
                <span className="settings-grow">{e.message || '(no message)'}</span>
                <span className="settings-muted">{fullDate(e.timestamp)}</span>
              </li>
            ))}
          </ul>
        ))}
      <ErrorText error={error} />
    </section>
  );
}

function Repack({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const confirm = useConfirm();
  const [result, setResult] = useState<RepackResult | null>(null);
  const repack = async (aggressive: boolean) => {
    if (aggressive) {
      const yes = await confirm({
        title: 'Repack aggressively?',
        message: 'Git recompresses every object and removes unreachable objects now: commits only the reflog or a stash still found are lost. This can take long on a large repository.',
        confirmLabel: 'Repack and prune',
        danger: true,
      });
      if (!yes) return;
    }
    await run(async () => setResult(await advancedApi.repack(repo, aggressive)));
  };
  return (
    <section aria-label="Repack">
      <h3 className="settings-h3">Repack</h3>
      <div className="settings-row">
        <Button busy={busy} onClick={() => void repack(false)}>
          Repack
        </Button>
        <Button variant="danger" disabled={busy} onClick={() => void repack(true)}>
          Aggressive repack…
        </Button>
        {busy && <Spinner small label="Git is repacking" />}
      </div>
      {result && (
        <div className="settings-card" role="status">
          {result.exit_code === 0 ? (
            <p>
              <Badge tone="ok">done</Badge> Git folder {formatBytes(result.size_before)} → {formatBytes(result.size_after)} in {result.duration_ms} ms.
            </p>
          ) : (
            <ErrorText error={result.stderr.trim() || `git gc ended with exit code ${result.exit_code ?? 'none'}`} />
          )}
        </div>
      )}
      <ErrorText error={error} />
    </section>
  );
}

// The lines to edit for a sparse checkout's patterns: in cone mode (the file starts "/*", "!/*/")
// the folders asked for, as `git sparse-checkout list` names them ("/src/", "!/src/*/",
// "/src/core/" is the folder src/core); else the patterns as they stand.
export function editablePatterns(patterns: string[]): string[] {
  if (patterns[0] !== '/*' || patterns[1] !== '!/*/') return patterns;
  const parents = new Set(patterns.filter((p) => p.startsWith('!/') && p.endsWith('/*/')).map((p) => p.slice(1, -2)));
  return patterns.slice(2).filter((p) => p.startsWith('/') && p.endsWith('/') && !parents.has(p)).map((p) => p.slice(1, -1));
}

function SparseCheckout({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [status, setStatus] = useState<SparseCheckoutReply | null>(null);
  const [patterns, setPatterns] = useState('');
  const [cone, setCone] = useState(true);
  const show = (s: SparseCheckoutReply) => {
    setStatus(s);
    setPatterns(editablePatterns(s.patterns).join('\n'));
  };
  useEffect(() => {
    void run(async () => show(await advancedApi.sparseStatus(repo)));
  }, [repo, run]);
  return (
    <section aria-label="Sparse checkout">
      <h3 className="settings-h3">Sparse checkout</h3>
      {!status ? (
        <Spinner small />
      ) : (
        <>
          <p className="settings-muted">{status.enabled ? 'On: only the folders and files the patterns name are checked out.' : 'Off: the whole tree is checked out.'}</p>
          {!status.enabled && (
            <div className="settings-row">
              <label className="settings-check">
                <input type="checkbox" checked={cone} onChange={(e) => setCone(e.target.checked)} /> Cone mode (folders only, faster)
              </label>
              <Button disabled={busy} onClick={() => void run(async () => show(await advancedApi.sparseEnable(repo, cone)))}>
                Turn on
              </Button>
            </div>
          )}
          <Field label="Patterns" hint="One a line; in cone mode each line is a folder, such as src.">
            <textarea className="qm-input mono" rows={4} aria-label="Patterns" value={patterns} onChange={(e) => setPatterns(e.target.value)} />
          </Field>
          <div className="settings-row">
            <Button
              variant="primary"
              disabled={busy}
              onClick={() => void run(async () => show(await advancedApi.sparseSetPatterns(repo, patterns.split('\n'))))}
            >
              Apply patterns
            </Button>
            {status.enabled && (
              <Button disabled={busy} onClick={() => void run(async () => show(await advancedApi.sparseDisable(repo)))}>
                Turn off
              </Button>
            )}
            {busy && <Spinner small label="Git is updating the checkout" />}
          </div>
        </>
      )}
      <ErrorText error={error} />
    </section>
  );
}

function RunOutcome({ result }: { result: GitRunResult }) {
  return (
    <div className="settings-card" role="status" aria-label="Fetch result">
      <p className="mono settings-muted">git {result.args.join(' ')}</p>
      {result.exit_code === 0 ? (
        <p>
          <Badge tone="ok">done</Badge> in {result.duration_ms} ms
        </p>
      ) : (
        <ErrorText error={result.stderr.trim() || `git fetch ended with exit code ${result.exit_code ?? 'none'}`} />
      )}
    </div>
  );
}

function Fetches({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [remote, setRemote] = useState('');
  const [refspec, setRefspec] = useState('');
  const [result, setResult] = useState<GitRunResult | null>(null);
  const remoteArg = remote.trim() || null;
  return (
    <section aria-label="Fetches">
      <h3 className="settings-h3">Fetch</h3>
      <div className="settings-row">
        <Field label="Remote" hint="origin when empty.">
          <input className="qm-input" aria-label="Remote" value={remote} onChange={(e) => setRemote(e.target.value)} />
        </Field>
        <Field label="Refspec (incremental only)">
          <input className="qm-input mono" aria-label="Refspec" value={refspec} onChange={(e) => setRefspec(e.target.value)} />
        </Field>
      </div>
      <div className="settings-row">
        <Button busy={busy} onClick={() => void run(async () => setResult(await advancedApi.shallowFetchRun(repo, remoteArg)))}>
          Shallow fetch
        </Button>
        <Button disabled={busy} onClick={() => void run(async () => setResult(await advancedApi.incrementalFetch(repo, remoteArg, refspec.trim() || null)))}>
          Incremental fetch
        </Button>
        {busy && <Spinner small label="Fetching" />}
      </div>
      <p className="settings-muted">Shallow fetch uses the depth under Performance; each fetch is measured there.</p>
      {result && <RunOutcome result={result} />}
      <ErrorText error={error} />
    </section>
  );
}
