// The diff of two texts, for any view. The editor itself loads on first use; until then, and in
// places where it cannot run, a spinner stands in.
import { lazy, Suspense } from 'react';
import { Spinner } from '../components/ui';
import './monaco.css';

/** The narrowest pane, in pixels, that shows the two sides next to each other. */
export const sideBySideFrom = 1100;

export interface DiffViewProps {
  original: string;
  modified: string;
  /** The file's path, which picks the colouring. */
  path: string;
  /** Always inline, however wide the pane; otherwise side by side from `sideBySideFrom` pixels. */
  inline?: boolean;
  /** What assistive technology announces for the editor. */
  label: string;
}

const DiffEditor = lazy(() => import('./DiffEditor'));

export function DiffView(props: DiffViewProps) {
  return (
    <div className="qm-diff">
      <Suspense fallback={<Spinner label="Loading the diff editor" />}>
        <DiffEditor {...props} />
      </Suspense>
    </div>
  );
}
