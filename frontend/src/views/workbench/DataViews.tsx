// Comparisons that need no rendering: which repositories depend on which (from their package
// manifests), two CSV texts row by row, and the pages of a PDF between two versions.
import { useState } from 'react';
import { workbenchApi } from '../../api/commands';
import type { CrossRepoGraph, CsvDiffResult, PdfPagesResult } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { Chart } from '../insights/Chart';
import { bytesText } from '../insights/RepoCharts';

function baseName(path: string): string {
  const parts = path.split('/').filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

export function DependencySection({ repos }: { repos: string[] }) {
  const state = useAsync<CrossRepoGraph>(() => workbenchApi.deps(repos), [repos.join('\n')]);
  return (
    <Chart title="Dependencies between repositories" state={state} empty={(g) => g.repos.length === 0} emptyText="No package manifest in these repositories.">
      {(g) => (
        <>
          <p className="ins-summary">
            {g.repos.length} manifests, {g.edges.length} links
          </p>
          <ul className="ins-list" aria-label="Links">
            {g.edges.map((e, i) => (
              <li key={i}>
                <span className="ins-path" title={e.from_repo}>
                  {baseName(e.from_repo)}
                </span>
                → <span title={e.to_repo}>{baseName(e.to_repo)}</span>
                <span className="ins-num">{e.dep_name}</span>
              </li>
            ))}
          </ul>
          <div className="ins-scroll">
            <table className="ins-table" aria-label="Manifests">
              <thead>
                <tr>
                  <th>Repository</th>
                  <th>Package</th>
                  <th>Manifest</th>
                  <th>Dependencies</th>
                </tr>
              </thead>
              <tbody>
                {g.repos.map((r) => (
                  <tr key={`${r.repo_path}/${r.manifest}`}>
                    <th scope="row" title={r.repo_path}>
                      {baseName(r.repo_path)}
                    </th>
                    <td>{r.repo_name}</td>
                    <td>{r.manifest}</td>
                    <td>{r.depends_on.length}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </>
      )}
    </Chart>
  );
}

export function CsvSection() {
  const [a, setA] = useState('');
  const [b, setB] = useState('');
  const [delimiter, setDelimiter] = useState(',');
  const [header, setHeader] = useState(true);
  const [result, setResult] = useState<CsvDiffResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  async function compare() {
    setBusy(true);
    setError(null);
    try {
      setResult(await workbenchApi.csvDiff(a, b, delimiter, header));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  const headers = result ? (result.headers_b.length ? result.headers_b : result.headers_a) : [];
  return (
    <section className="ins-chart wb-section" aria-label="CSV comparison">
      <h3 className="ins-chart-title">CSV comparison</h3>
      <div className="wb-csv-inputs">
        <textarea aria-label="First CSV" value={a} onChange={(e) => setA(e.target.value)} rows={5} />
        <textarea aria-label="Second CSV" value={b} onChange={(e) => setB(e.target.value)} rows={5} />
      </div>
      <p className="ins-summary">
        <label>
          Separator <input aria-label="Separator" value={delimiter} onChange={(e) => setDelimiter(e.target.value)} size={2} />
        </label>
        <label>
          <input type="checkbox" checked={header} onChange={(e) => setHeader(e.target.checked)} /> first row is a header
        </label>
        <Button onClick={() => void compare()} busy={busy}>
          Compare
        </Button>
        {result && (
          <span data-testid="csv-counts">
            {result.added} added, {result.removed} removed, {result.unchanged} unchanged
          </span>
        )}
      </p>
      <ErrorText error={error} />
      {result && result.rows.length > 0 && (
        <div className="ins-scroll">
          <table className="ins-table wb-csv" aria-label="Rows">
            {headers.length > 0 && (
              <thead>
                <tr>
                  <th />
                  {headers.map((h, i) => (
                    <th key={i}>{h}</th>
                  ))}
                </tr>
              </thead>
            )}
            <tbody>
              {result.rows.map((r, i) => {
                const cells = r.kind === 'added' ? r.cells_b : r.cells_a;
                return (
                  <tr key={i} className={`wb-row-${r.kind}`}>
                    <th scope="row">{r.kind === 'added' ? '+' : r.kind === 'removed' ? '−' : r.kind === 'modified' ? '~' : ''}</th>
                    {cells.map((c, k) => (
                      <td key={k} className={r.cell_changes[k] && r.kind === 'modified' ? 'wb-cell-changed' : undefined}>
                        {c}
                      </td>
                    ))}
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

export function PdfSection({ repoPath }: { repoPath: string }) {
  const [file, setFile] = useState('');
  const [staged, setStaged] = useState(false);
  const [result, setResult] = useState<PdfPagesResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  async function compare() {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      setResult(await workbenchApi.pdfPages(repoPath, file, staged));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  const pages = result ? Math.max(result.a_pages.length, result.b_pages.length) : 0;
  return (
    <section className="ins-chart wb-section" aria-label="PDF pages">
      <h3 className="ins-chart-title">PDF pages</h3>
      <form
        className="ins-summary"
        onSubmit={(e) => {
          e.preventDefault();
          void compare();
        }}
      >
        <input aria-label="PDF file" placeholder="docs/manual.pdf" value={file} onChange={(e) => setFile(e.target.value)} />
        <label>
          <input type="checkbox" checked={staged} onChange={(e) => setStaged(e.target.checked)} /> staged (HEAD against the index)
        </label>
        <Button type="submit" busy={busy} disabled={file.trim() === ''}>
          Compare pages
        </Button>
      </form>
      <ErrorText error={error} />
      {result && (
        <>
          <p className="ins-summary" data-testid="pdf-counts">
            {result.pages_changed} changed, {result.pages_added} added, {result.pages_removed} removed · {bytesText(result.size_a)} → {bytesText(result.size_b)}
          </p>
          {pages === 0 ? (
            <p className="ins-empty">No page markers found (pages in compressed object streams cannot be told apart).</p>
          ) : (
            <ol className="wb-pages" aria-label="Pages">
              {Array.from({ length: pages }, (_, k) => {
                const pa = result.a_pages[k];
                const pb = result.b_pages[k];
                const state = !pa ? 'added' : !pb ? 'removed' : pa.hash === pb.hash ? 'same' : 'changed';
                return (
                  <li key={k} className={`wb-page wb-page-${state}`} title={`Page ${k + 1}: ${state}`}>
                    {k + 1}
                  </li>
                );
              })}
            </ol>
          )}
        </>
      )}
    </section>
  );
}
