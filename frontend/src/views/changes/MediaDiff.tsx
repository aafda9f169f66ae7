// Files a text diff does not show well: a changed image as both versions side by side with their
// sizes and pixel dimensions, and a notebook cell by cell.
import { useEffect, useState } from 'react';
import { chartsApi } from '../../api/commands';
import type { BinaryPair, NotebookDiff } from '../../api/types';
import { ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { bytesText } from '../insights/RepoCharts';

const imageExtensions = ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'ico', 'webp', 'avif'];

/** Whether the file is shown as two pictures: a raster image by its name. */
export function isImagePath(path: string): boolean {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && imageExtensions.includes(path.slice(dot + 1).toLowerCase());
}

export function isNotebookPath(path: string): boolean {
  return path.toLowerCase().endsWith('.ipynb');
}

/** The notebook command's failure {error: text} as its text. */
export function notebookErrorText(e: unknown): string {
  const text = errorText(e);
  try {
    const v = JSON.parse(text) as { error?: unknown };
    if (v && typeof v.error === 'string') return v.error;
  } catch {
    // a plain text already
  }
  return text;
}

function Side({ title, b64, mime, size, width, height }: { title: string; b64: string | null; mime: string; size: number; width: number | null; height: number | null }) {
  return (
    <figure className="qm-media-side" aria-label={title}>
      <figcaption>
        <strong>{title}</strong>{' '}
        {b64 === null ? (
          <span className="qm-muted">none</span>
        ) : (
          <span className="qm-muted" data-testid="media-facts">
            {bytesText(size)}
            {width !== null && height !== null ? ` · ${width}×${height}` : ''}
          </span>
        )}
      </figcaption>
      {b64 !== null && <img src={`data:${mime};base64,${b64}`} alt={`${title} version`} />}
    </figure>
  );
}

export function ImagePair({ repoPath, file, staged }: { repoPath: string; file: string; staged: boolean }) {
  const [pair, setPair] = useState<BinaryPair | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setPair(null);
    setError(null);
    chartsApi.binaryPair(repoPath, file, staged).then(
      (p) => live && setPair(p),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [repoPath, file, staged]);
  if (error) return <ErrorText error={error} />;
  if (!pair) return <Spinner label="Loading both versions" />;
  return (
    <div className="qm-media-pair" aria-label={`Both versions of ${file}`}>
      <Side title={staged ? 'Last commit' : 'Staged'} b64={pair.original_base64} mime={pair.mime} size={pair.original_size} width={pair.original_width} height={pair.original_height} />
      <Side title={staged ? 'Staged' : 'Working tree'} b64={pair.modified_base64} mime={pair.mime} size={pair.modified_size} width={pair.modified_width} height={pair.modified_height} />
      {pair.identical && <p className="qm-muted">Both versions are the same.</p>}
    </div>
  );
}

/** Null while loading; the failure text when either version is no notebook (the caller falls back). */
export function useNotebookDiff(a: string | null, b: string | null): { diff: NotebookDiff | null; error: string | null } {
  const [state, setState] = useState<{ diff: NotebookDiff | null; error: string | null }>({ diff: null, error: null });
  useEffect(() => {
    let live = true;
    setState({ diff: null, error: null });
    if (a === null || b === null) return;
    chartsApi.notebookDiff(a, b).then(
      (diff) => live && setState({ diff, error: null }),
      (e) => live && setState({ diff: null, error: notebookErrorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [a, b]);
  return state;
}

export function NotebookCells({ diff }: { diff: NotebookDiff }) {
  return (
    <div className="qm-nb" aria-label="Notebook cells">
      {diff.identical && <p className="qm-muted">No cell changed.</p>}
      {diff.cells.map((c, i) => (
        <div key={i} className={`qm-nb-row qm-nb-${c.kind}`} data-kind={c.kind}>
          <div className="qm-nb-head">
            Cell {i + 1} · {c.cell_type || 'cell'} · {c.kind}
          </div>
          <pre className="qm-nb-src">{c.source_a}</pre>
          <pre className="qm-nb-src">{c.source_b}</pre>
        </div>
      ))}
    </div>
  );
}
