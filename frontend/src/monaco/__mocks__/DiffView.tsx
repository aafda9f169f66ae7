// The editor cannot run in a test window; this stand-in shows the two texts it was given, under
// the label the real editor would announce, the line it was asked to scroll to, and each hunk's
// gutter glyphs as buttons.
import type { DiffViewProps } from '../DiffView';

export function DiffView({ original, modified, label, hunkActions, reveal }: DiffViewProps) {
  return (
    <div>
      <pre aria-label={label} data-reveal={reveal?.line}>{`${original}|${modified}`}</pre>
      {hunkActions?.ranges.map((r) =>
        hunkActions.actions.map((action) => (
          <button
            key={`${r.id}-${action}`}
            type="button"
            disabled={hunkActions.disabled}
            aria-pressed={hunkActions.selected === r.id}
            onClick={() => hunkActions.onAction(r.id, action)}
          >{`gutter ${action} ${r.start}-${r.end}`}</button>
        )),
      )}
    </div>
  );
}
