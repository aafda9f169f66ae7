// The outline of the file in front: its declarations from its language server, or from the
// built-in index where no server answers; each opens its line.
import { useEffect, useState } from 'react';
import { EmptyState, ErrorText, Spinner } from '../../components/ui';
import type { Outline, RepoIntel } from './languageClient';

export function OutlinePanel({ intel, rel, onOpen }: { intel: RepoIntel; rel: string | null; onOpen: (rel: string, line: number) => void }) {
  const [outline, setOutline] = useState<Outline | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setOutline(null);
    setError(null);
    if (rel)
      intel.outline(rel).then(
        (o) => live && setOutline(o),
        (e) => live && setError(`The outline of ${rel} could not be read: ${String(e)}`),
      );
    return () => {
      live = false;
    };
  }, [intel, rel]);
  if (!rel) return <EmptyState title="No file open">Open a file to see its outline.</EmptyState>;
  return (
    <section className="ide-panel" aria-label="Outline">
      <ErrorText error={error} />
      {!outline && !error && <Spinner small label={`Reading the outline of ${rel}`} />}
      {outline && (
        <>
          <p className="ide-muted" role="status">
            {outline.source === 'server' ? 'From the language server' : 'From the built-in symbol index'}
            {outline.truncated ? ' (the first ones only)' : ''}
          </p>
          {outline.entries.length === 0 ? (
            <EmptyState title="No declarations found" />
          ) : (
            <ul className="ide-list" aria-label={`Outline of ${rel}`}>
              {outline.entries.map((e, i) => (
                <li key={i} style={{ paddingLeft: `${e.depth * 1.2}em` }}>
                  <button type="button" className="ide-link" onClick={() => onOpen(rel, e.line)}>
                    <span className="ide-muted">{e.kind}</span> {e.name}
                  </button>
                  <span className="ide-muted"> {e.line}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
