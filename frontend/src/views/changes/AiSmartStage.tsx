// Smart staging: the model sorts the unstaged and untracked files into topics, and the user
// stages one topic at a time through the ordinary stage command, committing each before the
// next. The proposal itself changes nothing; the view showing the files hears of each staging
// through the repository change notice.
import { useEffect, useState } from 'react';
import { api } from '../../api/commands';
import type { SmartStagePlan } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from './AiErrorText';

export function AiSmartStage({
  repoPath,
  unstagedCount,
  disabled,
}: {
  repoPath: string;
  /** Unstaged and untracked files together. */
  unstagedCount: number;
  /** True while the view runs another action. */
  disabled?: boolean;
}) {
  const { running, error, run } = useAiAction<'group'>(repoPath);
  const [plan, setPlan] = useState<SmartStagePlan | null>(null);
  // Groups already staged from this proposal, by index.
  const [staged, setStaged] = useState<Set<number>>(new Set());
  const [staging, setStaging] = useState<number | null>(null);
  const [stageError, setStageError] = useState<unknown>(null);

  useEffect(() => {
    setPlan(null);
    setStaged(new Set());
    setStageError(null);
  }, [repoPath]);

  const ask = () => {
    setPlan(null);
    setStaged(new Set());
    setStageError(null);
    return run('group', async (who, live) => {
      const next = await api.aiCommitSmartStage(repoPath, who);
      if (live()) setPlan(next);
    });
  };

  const stageGroup = async (index: number, files: string[]) => {
    setStaging(index);
    setStageError(null);
    try {
      await api.stage(repoPath, files);
      setStaged((s) => new Set(s).add(index));
    } catch (e) {
      setStageError(e);
    } finally {
      setStaging(null);
    }
  };

  const none = unstagedCount === 0 ? 'Nothing to group: every change is staged.' : undefined;

  return (
    <section className="qm-ai-stage" aria-label="Smart staging">
      <Button
        small
        variant="ghost"
        busy={running !== null}
        disabled={none !== undefined || disabled}
        title={none ?? 'Let the AI sort the unstaged files into topics you can stage and commit one at a time'}
        onClick={() => void ask()}
      >
        Group changes with AI
      </Button>
      {running && (
        <div className="qm-ai-assist-waiting" role="status">
          Sorting the changes into topics…
        </div>
      )}
      <AiErrorText error={error} />
      {plan && (
        <div className="qm-ai-assist-result">
          <ErrorText error={stageError} />
          <p className="qm-ai-assist-note">
            {`${plural(plan.groups.length, 'topic')} proposed. Stage one, commit it, then stage the next.`}
          </p>
          <ol className="qm-ai-assist-list" aria-label="Proposed topics">
            {plan.groups.map((g, i) => (
              <li key={i}>
                <strong>{g.label || g.topic}</strong>
                {g.rationale && <div className="qm-ai-assist-why">{g.rationale}</div>}
                <ul className="qm-ai-assist-files" aria-label={`Files of ${g.label || g.topic}`}>
                  {g.files.map((f) => (
                    <li key={f}>
                      <code>{f}</code>
                    </li>
                  ))}
                </ul>
                {staged.has(i) ? (
                  <span className="qm-ai-assist-note" role="status">
                    Staged: write its message and commit it.
                  </span>
                ) : (
                  <Button small disabled={disabled || (staging !== null && staging !== i)} busy={staging === i} onClick={() => void stageGroup(i, g.files)} aria-label={`Stage ${g.label || g.topic}`}>
                    {`Stage ${plural(g.files.length, 'file')}`}
                  </Button>
                )}
              </li>
            ))}
          </ol>
          <div className="qm-ai-assist-foot">
            <span className="qm-ai-assist-by">{plan.model ? `By ${plan.provider} · ${plan.model}` : `By ${plan.provider}`}</span>
            <Button small variant="ghost" onClick={() => setPlan(null)}>
              Close
            </Button>
          </div>
        </div>
      )}
    </section>
  );
}
