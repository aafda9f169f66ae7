// The charts of the repository's tree, folder and branches: languages of HEAD, disk space per
// top-level entry, the words of recent commit summaries, submodules, the branch graph around the
// trunk, and the ages of the open pull requests.
import { chartsApi } from '../../api/commands';
import { mrApi } from '../../api/mr';
import { errorText, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { Chart } from './Chart';

/** "1.5 MB" style sizes, in powers of 1024. */
export function bytesText(n: number): string {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let v = n;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u += 1;
  }
  return u === 0 ? `${n} B` : `${v.toFixed(v < 10 ? 1 : 0)} ${units[u]}`;
}

export function LanguagesChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => chartsApi.languages(repoPath), [repoPath]);
  return (
    <Chart title="Languages" state={state} empty={(l) => l.file_count === 0} emptyText="HEAD has no files yet.">
      {(l) => (
        <>
          <p className="ins-summary">
            {plural(l.file_count, 'file')}, {bytesText(l.total_bytes)}
          </p>
          <div className="ins-stack" role="img" aria-label={`Share of bytes by language: ${l.languages.map((x) => `${x.language} ${bytesText(x.bytes)}`).join(', ')}`}>
            {l.languages.map((x) => (
              <span key={x.language} style={{ flexGrow: x.bytes || 0, background: x.color }} title={`${x.language}: ${bytesText(x.bytes)}`} />
            ))}
          </div>
          <ol className="ins-list" tabIndex={0}>
            {l.languages.slice(0, 12).map((x) => (
              <li key={x.language}>
                <span className="ins-swatch" style={{ background: x.color }} />
                <span className="ins-path">{x.language}</span>
                <span className="ins-num">
                  {plural(x.files, 'file')} · {bytesText(x.bytes)}
                </span>
              </li>
            ))}
          </ol>
        </>
      )}
    </Chart>
  );
}

export function SizesChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => chartsApi.sizes(repoPath), [repoPath]);
  return (
    <Chart title="Sizes on disk" state={state} empty={(s) => s.entries.length === 0} emptyText="The folder is empty or cannot be read.">
      {(s) => {
        const max = Math.max(1, ...s.entries.map((e) => e.bytes));
        return (
          <>
            <p className="ins-summary">{bytesText(s.total_bytes)} outside the Git folder</p>
            <ol className="ins-list" tabIndex={0}>
              {s.entries.map((e) => (
                <li key={e.name}>
                  <span className="ins-path">
                    {e.name}
                    {e.is_dir ? '/' : ''}
                  </span>
                  <span className="ins-meter">
                    <span style={{ width: `${(e.bytes / max) * 100}%` }} />
                  </span>
                  <span className="ins-num">{bytesText(e.bytes)}</span>
                </li>
              ))}
            </ol>
          </>
        );
      }}
    </Chart>
  );
}

export function WordCloudChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => chartsApi.wordCloud(repoPath, 180), [repoPath]);
  return (
    <Chart title="Words of commit summaries" state={state} empty={(w) => w.words.length === 0}>
      {(w) => {
        const max = Math.max(1, ...w.words.map((x) => x.count));
        return (
          <>
            <p className="ins-summary">From {plural(w.total_messages, 'commit')} of the last 180 days</p>
            <div className="ins-cloud" role="group" aria-label="Word cloud">
              {w.words.map((x) => (
                <span key={x.word} style={{ fontSize: `${0.75 + (x.count / max) * 1.25}rem` }} title={`${x.word}: ${x.count}`}>
                  {x.word}
                </span>
              ))}
            </div>
          </>
        );
      }}
    </Chart>
  );
}

export function SubmodulesChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => chartsApi.submodules(repoPath), [repoPath]);
  return (
    <Chart title="Submodules" state={state} empty={(t) => t.modules.length === 0} emptyText="No submodules.">
      {(t) => (
        <ul className="ins-list" tabIndex={0}>
          {t.modules.map((m) => (
            <li key={m.name} title={m.url}>
              <span className="ins-path">{m.path}</span>
              <span className="ins-num">{m.head_oid ? m.head_oid.slice(0, 7) : 'not committed'}</span>
              <span className="ins-num">{m.initialized ? 'cloned' : 'not cloned'}</span>
            </li>
          ))}
        </ul>
      )}
    </Chart>
  );
}

export function BranchGraphChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => chartsApi.branchGraph(repoPath), [repoPath]);
  return (
    <Chart title="Branches" state={state} empty={(g) => g.nodes.length === 0} emptyText="No branches yet.">
      {(g) => {
        const edge = new Map(g.edges.map((e) => [e.to, e]));
        const base = g.edges[0]?.from ?? g.nodes[0]?.name;
        return (
          <ul className="ins-list" tabIndex={0} aria-label="Branch graph">
            {g.nodes.map((n) => {
              const e = edge.get(n.name);
              return (
                <li key={n.name}>
                  <span className="ins-path">
                    {n.is_head ? '● ' : ''}
                    {n.name}
                  </span>
                  <span className="ins-num">
                    {n.name === base ? 'trunk' : e ? `${plural(e.commits_ahead, 'commit')} since ${e.merge_base.slice(0, 7)}` : 'unrelated history'}
                  </span>
                  {(n.ahead > 0 || n.behind > 0) && (
                    <span className="ins-num">
                      ↑{n.ahead} ↓{n.behind}
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        );
      }}
    </Chart>
  );
}

/** The opening times (Unix seconds) of the open pull requests, or why there is no forge to ask. */
async function openPullRequestTimes(repoPath: string): Promise<number[] | { noForge: string }> {
  let info;
  try {
    info = await mrApi.forgeForRepo(repoPath);
  } catch (e) {
    // No remote, or one no forge is known for: a state of the repository, not a failure.
    return { noForge: `No forge for this repository (${errorText(e)}).` };
  }
  if (!info || info.kind === 'unknown') return { noForge: 'No forge is known for this repository.' };
  if (!(await mrApi.hasToken(repoPath))) return { noForge: `No access token for ${info.host}: add one under Settings, Forge hosts.` };
  const list = await mrApi.list(repoPath);
  return list
    .filter((m) => /^open/i.test(m.state))
    .map((m) => Math.floor(Date.parse(m.created_at) / 1000))
    .filter((t) => Number.isFinite(t));
}

export function PrAgesChart({ repoPath }: { repoPath: string }) {
  const state = useAsync(async () => {
    const times = await openPullRequestTimes(repoPath);
    if (!Array.isArray(times)) return { ...times, count: 0, buckets: [] };
    return { noForge: null, count: times.length, buckets: await chartsApi.prAging(Math.floor(Date.now() / 1000), times) };
  }, [repoPath]);
  return (
    <Chart
      title="Pull-request ages"
      state={state}
      empty={(d) => d.count === 0}
      emptyText={state.data?.noForge ?? 'No open pull requests.'}
    >
      {(d) => {
        const max = Math.max(1, ...d.buckets.map((b) => b.count));
        return (
          <ol className="ins-list" tabIndex={0} aria-label="Open pull requests by age">
            {d.buckets.map((b) => (
              <li key={b.label}>
                <span className="ins-path">{b.label}</span>
                <span className="ins-meter">
                  <span style={{ width: `${(b.count / max) * 100}%` }} />
                </span>
                <span className="ins-num">{b.count}</span>
              </li>
            ))}
          </ol>
        );
      }}
    </Chart>
  );
}
