// The editor cannot run in a test window; this stand-in is a plain text field with the label
// the real editor would announce, lists the tinted lines and the gutter's marks so tests can see
// them, offers one button per line for what a click in the gutter does, reports the text
// field's selection as the editor reports its own, and is read-only where the editor would be.
import type { CodeViewProps } from '../CodeView';

/** The 1-based line and column of a text offset. */
function position(value: string, offset: number) {
  const before = value.slice(0, offset).split('\n');
  return { line: before.length, column: before[before.length - 1].length + 1 };
}

/** No model is kept here: the text field holds the text. */
export function releaseKeptModel(): void {}

export function CodeView({ value, onChange, label, highlights, gutter, onSelection, readOnly }: CodeViewProps) {
  const select = (el: HTMLTextAreaElement) => {
    const start = position(value, el.selectionStart);
    const end = position(value, el.selectionEnd);
    onSelection?.({ startLine: start.line, startColumn: start.column, endLine: end.line, endColumn: end.column, text: value.slice(el.selectionStart, el.selectionEnd) });
  };
  return (
    <div>
      <textarea aria-label={label} value={value} readOnly={readOnly} onChange={(e) => onChange(e.target.value)} onSelect={(e) => select(e.currentTarget)} />
      <ul aria-label={`${label}: tinted lines`}>
        {(highlights ?? []).map((h) => (
          <li key={`${h.startLine}-${h.className}`}>{`${h.className} ${h.startLine}-${h.endLine}`}</li>
        ))}
      </ul>
      {gutter && (
        <div>
          <ul aria-label={`${label}: gutter marks`}>
            {gutter.marks.map((m) => (
              <li key={m.line}>{`${m.line} ${m.className}: ${m.title}`}</li>
            ))}
          </ul>
          {value.split('\n').map((_, i) => (
            <button key={i} type="button" onClick={() => gutter.onToggle(i + 1)}>{`${gutter.label} at line ${i + 1}`}</button>
          ))}
        </div>
      )}
    </div>
  );
}
