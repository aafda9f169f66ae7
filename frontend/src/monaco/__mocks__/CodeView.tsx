// The editor cannot run in a test window; this stand-in is a plain text field with the label
// the real editor would announce, lists the tinted lines and the gutter's marks so tests can see
// them, and offers one button per line for what a click in the gutter does.
import type { CodeViewProps } from '../CodeView';

export function CodeView({ value, onChange, label, highlights, gutter }: CodeViewProps) {
  return (
    <div>
      <textarea aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} />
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
