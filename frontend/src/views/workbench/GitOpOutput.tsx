// What a workbench operation did: git's command line, whether it succeeded, and git's own words.
import type { GitOpResult } from '../../api/types';
import { cleanGitText } from '../../api/repo';
import { withoutGitHints } from '../../lib/format';

export function GitOpOutput({ result, label, stepsShown = false }: { result: GitOpResult | null; label: string; /** The window offers the next steps itself. */ stepsShown?: boolean }) {
  if (!result) return null;
  const joined = [result.stdout, result.stderr].map(cleanGitText).filter((t) => t.trim() !== '').join('\n');
  const text = stepsShown ? withoutGitHints(joined) : joined;
  return (
    <div className={`wb-output ${result.ok ? 'wb-ok' : 'wb-failed'}`} role="status" aria-label={label}>
      <p className="wb-output-head">
        <code>{result.command}</code> <strong>{result.ok ? 'done' : 'failed'}</strong>
      </p>
      {text && <pre className="wb-output-text">{text}</pre>}
    </div>
  );
}
