// Recent history as a Mermaid git graph: the command gives the diagram's text, the mermaid
// package draws it here (loaded when first shown), and Copy puts the text on the clipboard.
import { useEffect, useRef, useState } from 'react';
import { chartsApi } from '../../api/commands';
import { CopyButton } from '../../components/CopyButton';
import { ErrorText } from '../../components/ui';
import { errorText, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { Chart } from './Chart';

let drawn = 0;

/** The diagram as SVG text; its own chunk so the window loads it only for this chart. */
export async function drawMermaid(source: string): Promise<string> {
  const { default: mermaid } = await import('mermaid');
  drawn += 1;
  const { svg } = await mermaid.render(`qm-mermaid-${drawn}`, source);
  return svg;
}

function Drawing({ source, label }: { source: string; label: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setError(null);
    drawMermaid(source).then(
      (svg) => {
        if (!live || !box.current) return;
        box.current.innerHTML = svg;
        // The drawing is named by what it shows; the text beside it says the same in words.
        const drawing = box.current.querySelector('svg');
        drawing?.setAttribute('role', 'img');
        drawing?.setAttribute('aria-label', label);
      },
      (e) => live && setError(`The graph could not be drawn: ${errorText(e)}`),
    );
    return () => {
      live = false;
    };
  }, [source, label]);
  return (
    <>
      {error && <ErrorText error={error} />}
      <div ref={box} className="ins-mermaid" data-testid="mermaid-drawing" role="region" aria-label="Commit graph drawing" tabIndex={0} />
    </>
  );
}

export function MermaidChart({ repoPath }: { repoPath: string }) {
  const [max, setMax] = useState(30);
  const state = useAsync(() => chartsApi.mermaid(repoPath, max), [repoPath, max]);
  return (
    <Chart title="Commit graph" state={state} empty={() => false}>
      {(g) => (
        <>
          <p className="ins-summary">
            {plural(g.commits_included, 'commit')} on {plural(g.branches_seen, 'branch', 'branches')}
            <select aria-label="Commits in the graph" value={max} onChange={(e) => setMax(Number(e.target.value))}>
              <option value={30}>30 commits</option>
              <option value={100}>100 commits</option>
              <option value={200}>200 commits</option>
            </select>
            <CopyButton text={g.source} label="Copy" name="Copy the Mermaid text" />
          </p>
          <Drawing
            source={g.source}
            label={`Commit graph of ${plural(g.commits_included, 'commit')} on ${plural(g.branches_seen, 'branch', 'branches')}`}
          />
          <details>
            <summary>Mermaid text</summary>
            <pre className="ins-source" data-testid="mermaid-source" tabIndex={0}>
              {g.source}
            </pre>
          </details>
        </>
      )}
    </Chart>
  );
}
