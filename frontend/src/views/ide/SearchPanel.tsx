// Search the repository's text files, and replace: a preview of every match with its line before
// and after, then Apply, which the native side refuses when the repository changed since the
// preview (its count of matches is sent along); after it the search runs again on the files as
// they now are.
import { useState, type FormEvent } from 'react';
import { ideApi, type IdeReplacePreview, type IdeSearchResult } from '../../api/ide';
import { Button, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';

export function SearchPanel({
  repoPath,
  onOpen,
  onReplaced,
}: {
  repoPath: string;
  onOpen: (rel: string, line: number) => void;
  /** Files the apply rewrote (open tabs read them again). */
  onReplaced: (rels: string[]) => void;
}) {
  const [query, setQuery] = useState('');
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [replacement, setReplacement] = useState('');
  const [found, setFound] = useState<IdeSearchResult | null>(null);
  const [preview, setPreview] = useState<IdeReplacePreview | null>(null);
  const [applied, setApplied] = useState<string | null>(null);
  const action = useAction();

  const search = (e: FormEvent) => {
    e.preventDefault();
    if (!query) return;
    void action.run(async () => {
      setPreview(null);
      setApplied(null);
      setFound(await ideApi.search(repoPath, query, caseSensitive));
    });
  };
  const previewReplace = () =>
    void action.run(async () => {
      setApplied(null);
      setPreview(await ideApi.replacePreview(repoPath, query, replacement, caseSensitive, 1000));
    });
  const apply = () =>
    void action.run(async () => {
      if (!preview) return;
      const result = await ideApi.replaceApply(repoPath, preview.query, preview.replacement, preview.case_sensitive, preview.total_matches, 1000);
      setApplied(`Replaced ${plural(result.total_replacements, 'match', 'matches')} in ${plural(result.changed_files.length, 'file')}.`);
      setPreview(null);
      onReplaced(result.changed_files.map((f) => f.rel_path));
      // The results show what the files hold now, not the lines as they were before the replace.
      setFound(await ideApi.search(repoPath, preview.query, preview.case_sensitive));
    });

  return (
    <section className="ide-panel" aria-label="Search and replace">
      <form className="ide-form" onSubmit={search} aria-label="Search">
        <input className="qm-input ide-grow" value={query} onChange={(e) => setQuery(e.target.value)} placeholder="Text to find" aria-label="Search text" />
        <label className="ide-muted">
          <input type="checkbox" checked={caseSensitive} onChange={(e) => setCaseSensitive(e.target.checked)} /> Match case
        </label>
        <Button small type="submit" variant="primary" busy={action.busy} disabled={!query}>
          Search
        </Button>
      </form>
      <div className="ide-form" role="group" aria-label="Replace">
        <input className="qm-input ide-grow" value={replacement} onChange={(e) => setReplacement(e.target.value)} placeholder="Replace with" aria-label="Replacement text" />
        <Button small disabled={!query || action.busy} onClick={previewReplace}>
          Preview replace
        </Button>
        <Button small variant="danger" disabled={!preview || preview.truncated || preview.total_matches === 0 || action.busy} onClick={apply}>
          Apply
        </Button>
      </div>
      <ErrorText error={action.error} />
      {applied && (
        <p role="status" className="ide-muted">
          {applied}
        </p>
      )}
      {preview ? (
        <div aria-label="Replace preview" role="region">
          <p className="ide-muted">
            {plural(preview.total_matches, 'match', 'matches')} in {plural(preview.files.length, 'file')}
            {preview.truncated && ': more than shown, so Apply is off; narrow the search'}.
          </p>
          <ul className="ide-list">
            {preview.files.flatMap((f) =>
              f.matches.map((m) => (
                <li key={`${f.rel_path}:${m.line_number}:${m.column}`} className="ide-match">
                  <button type="button" className="ide-link ide-mono" onClick={() => onOpen(f.rel_path, m.line_number)}>
                    {f.rel_path}:{m.line_number}:{m.column}
                  </button>
                  <div className="ide-mono ide-before">− {m.line_text}</div>
                  <div className="ide-mono ide-after">+ {m.replacement_line_text}</div>
                </li>
              )),
            )}
          </ul>
        </div>
      ) : (
        found && (
          <div aria-label="Search results" role="region">
            <p className="ide-muted">
              {plural(found.results.length, 'match', 'matches')}
              {found.truncated ? ' (the first ones only)' : ''} in {plural(found.files_scanned, 'file')} searched
              {found.files_skipped > 0 ? `, ${found.files_skipped} skipped` : ''}.
            </p>
            <ul className="ide-list">
              {found.results.map((m) => (
                <li key={`${m.rel_path}:${m.line_number}:${m.column}`} className="ide-match">
                  <button type="button" className="ide-link ide-mono" onClick={() => onOpen(m.rel_path, m.line_number)}>
                    {m.rel_path}:{m.line_number}:{m.column}
                  </button>
                  <div className="ide-mono ide-line">{m.line_text}</div>
                </li>
              ))}
            </ul>
          </div>
        )
      )}
    </section>
  );
}
