// What a workbench operation did: git's command line, whether it succeeded, and git's own words.
import type { GitOpResult } from '../../api/types';

export function GitOpOutput({ result, label }: { result: GitOpResult | null; label: string }) {
  if (!result) return null;
  const text = [result.stdout, result.stderr].filter((t) => t.trim() !== '').join('\n');
  return (
    <div className={`wb-output ${result.ok ? 'wb-ok' : 'wb-failed'}`} role="status" aria-label={label}>
      <p className="wb-output-head">
        <code>{result.command}</code> <strong>{result.ok ? 'done' : 'failed'}</strong>
      </p>
      {text && <pre className="wb-output-text">{text}</pre>}
    </div>
  );
}
