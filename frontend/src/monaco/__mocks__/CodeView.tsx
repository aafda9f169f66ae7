// The editor cannot run in a test window; this stand-in is a plain text field with the label
// the real editor would announce, and lists the tinted lines so tests can see them.
import type { CodeViewProps } from '../CodeView';

export function CodeView({ value, onChange, label, highlights }: CodeViewProps) {
  return (
    <div>
      <textarea aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} />
      <ul aria-label={`${label}: tinted lines`}>
        {(highlights ?? []).map((h) => (
          <li key={`${h.startLine}-${h.className}`}>{`${h.className} ${h.startLine}-${h.endLine}`}</li>
        ))}
      </ul>
    </div>
  );
}
