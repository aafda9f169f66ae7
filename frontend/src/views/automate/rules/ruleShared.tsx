// Pieces the rule cards share: the card frame, a block for a command's output, and the check of
// a text as it is typed.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export function RuleCard({ title, wide, children }: { title: string; wide?: boolean; children: ReactNode }) {
  return (
    <section className={`rules-card${wide ? ' rules-wide' : ''}`} aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

/**
 * What `check` answers for `value`, asked once the value has stayed the same for a moment; null
 * until then or when asking failed. The setter takes an answer that came another way (a save).
 */
export function useLiveCheck<V, T>(value: V, check: (value: V) => Promise<T>, delayMs = 250): [T | null, (answer: T | null) => void] {
  const [answer, setAnswer] = useState<T | null>(null);
  const checkRef = useRef(check);
  checkRef.current = check;
  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      checkRef
        .current(value)
        .then((r) => live && setAnswer(r))
        .catch(() => live && setAnswer(null));
    }, delayMs);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [value, delayMs]);
  return [answer, setAnswer];
}

export function Output({ label, text }: { label: string; text: string }) {
  if (!text.trim()) return null;
  return (
    <pre className="rules-output" aria-label={label}>
      {text}
    </pre>
  );
}
