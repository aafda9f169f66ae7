// Branch names suggested from a few words about the work: the user describes it, the model
// proposes names, and a click (or Enter on a name) puts one in the new-branch field, where it can
// still be edited before the branch is created.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import { Button } from '../../components/ui';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';

/**
 * The names worth offering from the model's lines: list numbers, quotes and back-ticks around a
 * name taken off, lines that cannot be a name (fences, text with spaces) and repeats left out.
 */
export function branchNamesFrom(candidates: string[]): string[] {
  const out: string[] = [];
  for (const raw of candidates) {
    const name = raw
      .trim()
      .replace(/^\d+[.)]\s*/, '')
      .replace(/^[`'"]+|[`'"]+$/g, '')
      .trim();
    if (name === '' || /\s/.test(name) || name.startsWith('-') || name.includes('```')) continue;
    if (!out.includes(name)) out.push(name);
  }
  return out;
}

export function BranchNameSuggest({ repoPath, onPick }: { repoPath: string; onPick: (name: string) => void }) {
  const [open, setOpen] = useState(false);
  const [seed, setSeed] = useState('');
  const [names, setNames] = useState<string[] | null>(null);
  const { running, error, run } = useAiAction<'names'>(repoPath);

  useEffect(() => setNames(null), [repoPath]);

  const ask = (e: FormEvent) => {
    e.preventDefault();
    if (!seed.trim() || running) return;
    setNames(null);
    void run('names', async (who, live) => {
      const answer = await api.aiBranchName(seed.trim(), who);
      if (live()) setNames(branchNamesFrom(answer.candidates));
    });
  };

  if (!open) {
    return (
      <Button small variant="ghost" onClick={() => setOpen(true)}>
        Suggest a name with AI…
      </Button>
    );
  }

  return (
    <section className="rf-ai-names" aria-label="Branch name suggestions">
      <form className="rf-form" onSubmit={ask} aria-label="Describe the work">
        <input
          className="rf-input rf-grow"
          value={seed}
          onChange={(e) => setSeed(e.target.value)}
          placeholder="What is the branch for? e.g. fix the login timeout"
          aria-label="What the branch is for"
          autoFocus
        />
        <Button type="submit" small busy={running !== null} disabled={!seed.trim()}>
          Suggest
        </Button>
        <Button small variant="ghost" onClick={() => setOpen(false)}>
          Close
        </Button>
      </form>
      <AiErrorText error={error} />
      {names && names.length === 0 && <p className="qm-muted">No usable name came back. Describe the work differently, or type a name.</p>}
      {names && names.length > 0 && (
        <ul className="rf-ai-name-list" aria-label="Suggested names">
          {names.map((n) => (
            <li key={n}>
              <Button small onClick={() => onPick(n)} aria-label={`Use ${n}`}>
                <span className="rf-mono">{n}</span>
              </Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
