// AI help with one conflicted file: what each side changed and why they collide, or a merged text
// proposed for the whole file. The proposal only goes into the result editor; the file is written
// when the user saves the result, as with any text edited there.
import { useEffect, useState } from 'react';
import { api } from '../../api/commands';
import type { ConflictExplainerOutput, ConflictResolverOutput } from '../../api/types';
import { Badge, Button, ErrorText, type BadgeTone } from '../../components/ui';
import { useAiAction } from '../../lib/useAiAction';
import type { SideLabels } from './conflicts';

type Action = 'explain' | 'resolve';

const confidenceTone = (c: string): BadgeTone => (c === 'high' ? 'ok' : c === 'low' ? 'danger' : 'warn');

export function ConflictAiHelp({
  repoPath,
  file,
  labels,
  result,
  onResult,
}: {
  repoPath: string;
  file: string;
  labels: SideLabels;
  /** The text in the result editor now. */
  result: string;
  onResult: (text: string) => void;
}) {
  const { running, error, run: ask } = useAiAction<Action>(`${repoPath}\n${file}`);
  const [explained, setExplained] = useState<ConflictExplainerOutput | null>(null);
  const [proposal, setProposal] = useState<ConflictResolverOutput | null>(null);
  const [previous, setPrevious] = useState<string | null>(null);
  useEffect(() => {
    setExplained(null);
    setProposal(null);
    setPrevious(null);
  }, [repoPath, file]);

  const run = (action: Action) =>
    ask(action, async (who, live) => {
      if (action === 'explain') {
        const r = await api.aiConflictExplain(repoPath, who, file);
        if (live()) setExplained(r);
      } else {
        const r = await api.aiConflictResolve(repoPath, who, file);
        if (live()) setProposal(r);
      }
    });

  const useProposal = () => {
    if (!proposal) return;
    setPrevious(result);
    onResult(proposal.merged_text);
    setProposal(null);
  };

  return (
    <div className="qm-conflict-ai">
      <div className="rf-toolbar" role="group" aria-label="AI help">
        <Button small variant="ghost" busy={running === 'explain'} disabled={running !== null} onClick={() => void run('explain')} title="What each side changed and why they collide">
          Explain
        </Button>
        <Button small variant="ghost" busy={running === 'resolve'} disabled={running !== null} onClick={() => void run('resolve')} title="Propose a merged text for the whole file">
          AI resolve
        </Button>
        {previous !== null && (
          <Button
            small
            onClick={() => {
              onResult(previous);
              setPrevious(null);
            }}
          >
            Put back the text before the AI's
          </Button>
        )}
      </div>
      {running && (
        <p className="rf-muted" role="status">
          {running === 'explain' ? 'Reading both sides…' : 'Writing a merged text…'}
        </p>
      )}
      <ErrorText error={error} />
      {explained && (
        <section className="qm-conflict-ai-note" aria-label="Explanation">
          {explained.ours_summary && (
            <p>
              <strong>{labels.ours}:</strong> {explained.ours_summary}
            </p>
          )}
          {explained.theirs_summary && (
            <p>
              <strong>{labels.theirs}:</strong> {explained.theirs_summary}
            </p>
          )}
          <p className="qm-conflict-ai-text">{explained.collision}</p>
          <Button small variant="ghost" onClick={() => setExplained(null)}>
            Close
          </Button>
        </section>
      )}
      {proposal && (
        <section className="qm-conflict-ai-note" aria-label="Proposed merge">
          <div>
            <Badge tone={confidenceTone(proposal.confidence)}>{`${proposal.confidence} confidence`}</Badge>{' '}
            <span className="rf-muted">
              By {proposal.provider}
              {proposal.model ? ` · ${proposal.model}` : ''}
            </span>
          </div>
          {proposal.rationale && <p className="qm-conflict-ai-text">{proposal.rationale}</p>}
          <pre className="qm-conflict-ai-preview" tabIndex={0} aria-label="Changes against our side">
            {proposal.diff_preview}
          </pre>
          <div className="rf-toolbar">
            <Button small variant="primary" onClick={useProposal}>
              Put into the result
            </Button>
            <Button small onClick={() => setProposal(null)}>
              Dismiss
            </Button>
          </div>
          <p className="rf-muted">Nothing is written until you save the result.</p>
        </section>
      )}
    </div>
  );
}
