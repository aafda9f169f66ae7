// The diff of two texts, for any view. The editor itself loads on first use; until then, and in
// places where it cannot run, a spinner stands in.
import { lazy, Suspense } from 'react';
import { Spinner } from '../components/ui';
import './monaco.css';

/** The narrowest pane, in pixels, that shows the two sides next to each other (about 50 characters a side). */
export const sideBySideFrom = 840;

export interface DiffViewProps {
  original: string;
  modified: string;
  /** The file's path, which picks the colouring. */
  path: string;
  /** Always inline, however wide the pane; otherwise side by side from `sideBySideFrom` pixels. */
  inline?: boolean;
  /** What assistive technology announces for the editor. */
  label: string;
  /** Actions on the hunks of the modified side, offered as glyphs beside each hunk's first line. */
  hunkActions?: HunkGutter | null;
  /** A line of the modified side to scroll to; a new `key` scrolls there again. */
  reveal?: { line: number; key: string | number } | null;
}

/** What a hunk's glyph does. */
export type HunkGutterAction = 'stage' | 'unstage' | 'discard';

/** A hunk by its lines in the modified side, counted from 1, both ends included. */
export interface HunkGutterRange {
  id: string;
  start: number;
  end: number;
}

export interface HunkGutter {
  ranges: HunkGutterRange[];
  /** The glyphs each hunk gets, from left to right (at most three). */
  actions: HunkGutterAction[];
  /** The hunk chosen elsewhere (a list beside the diff): its lines are marked in the margin. */
  selected?: string | null;
  /** Another action runs: the glyphs are dimmed and do nothing. */
  disabled?: boolean;
  onAction: (id: string, action: HunkGutterAction) => void;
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
