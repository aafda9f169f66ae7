// Pieces the rule cards share: the card frame and a block for a command's output.
import type { ReactNode } from 'react';

export function RuleCard({ title, wide, children }: { title: string; wide?: boolean; children: ReactNode }) {
  return (
    <section className={`rules-card${wide ? ' rules-wide' : ''}`} aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

export function Output({ label, text }: { label: string; text: string }) {
  if (!text.trim()) return null;
  return (
    <pre className="rules-output" aria-label={label}>
      {text}
    </pre>
  );
}
