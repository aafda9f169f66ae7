// Search by meaning: the places in the repository's code closest to a question in words, from
// its index (built or brought up to date with Refresh index; no AI provider is asked). Each hit
// opens its file at its line.
import { useState, type FormEvent } from 'react';
import { assistantApi, noIndexError, type CodeCitation, type SemanticIndexStatus } from '../../api/assistant';
import { Button, EmptyState, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';

export function SearchByMeaning({ repoPath, onOpen }: { repoPath: string; onOpen: (file: string, line: number) => void }) {
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<CodeCitation[] | null>(null);
  const [index, setIndex] = useState<SemanticIndexStatus | null>(null);
  const search = useAction();
  const refresh = useAction();

  const find = (e: FormEvent) => {
    e.preventDefault();
    void search.run(async () => {
      setHits(null);
      setHits(await assistantApi.semanticSearch(repoPath, query));
    });
  };
  const rebuild = () =>
    void refresh.run(async () => {
      setIndex(await assistantApi.semanticRefresh(repoPath));
    });
  const noIndex = search.error?.includes(noIndexError) ?? false;

  return (
    <section className="as-section" aria-label="Search by meaning">
      <h3 className="as-heading">Search by meaning</h3>
      <div className="as-row">
        <Button small busy={refresh.busy} onClick={rebuild}>
          Refresh index
        </Button>
        <span className="as-muted" role="status">
          {refresh.busy
            ? 'Reading the source files…'
            : index
              ? `Indexed ${plural(index.rows, 'chunk')} at ${new Date(index.built_at * 1000).toLocaleString()}.`
              : 'Search uses the index of the last refresh.'}
        </span>
      </div>
      <ErrorText error={refresh.error} />
      <form className="as-row" onSubmit={find} aria-label="Search the code by meaning">
        <input className="qm-input as-grow" value={query} onChange={(e) => setQuery(e.target.value)} placeholder="where are settings saved" aria-label="Meaning query" />
        <Button small type="submit" busy={search.busy} disabled={!query.trim()}>
          Search
        </Button>
      </form>
      {noIndex ? <p className="as-muted">This repository has no index yet: press Refresh index first.</p> : <ErrorText error={search.error} />}
      {hits &&
        (hits.length === 0 ? (
          <EmptyState title="Nothing close in meaning">Try other words, or refresh the index after the code changed.</EmptyState>
        ) : (
          <ol className="as-hits" aria-label="Meaning hits">
            {hits.map((h, i) => (
              <li key={`${h.file}:${h.line}:${i}`}>
                <button type="button" className="as-link as-mono" onClick={() => onOpen(h.file, h.line)}>
                  {h.file}:{h.line}
                </button>
                <span className="as-muted"> score {h.score.toFixed(3)}</span>
                {h.preview ? <pre className="as-preview">{h.preview}</pre> : <p className="as-muted">The file can no longer be read.</p>}
              </li>
            ))}
          </ol>
        ))}
    </section>
  );
}
