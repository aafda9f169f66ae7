// The stopped merge, rebase, cherry-pick or revert of a repository, with Continue and Abort.
import { useState } from 'react';
import { refsApi, stoppedOp } from '../../api/refs';
import type { GitOutput, MergeState } from '../../api/types';
import { Button, ErrorText, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { GitOutputView, useActions } from '../refs/shared';

export function OperationBar({
  repoPath,
  state,
  onChanged,
}: {
  repoPath: string;
  state: MergeState;
  onChanged: () => void;
}) {
  const op = stoppedOp(state);
  const actions = useActions();
  const confirm = useConfirm();
  const [output, setOutput] = useState<{ title: string; out: GitOutput } | null>(null);
  if (!op) return output ? <GitOutputView title={output.title} out={output.out} stepsShown /> : null;

  const conflicts = state.remaining_conflicts;
  const go = (kind: 'continue' | 'abort') =>
    actions.run(kind, async () => {
      setOutput(null);
      const out = kind === 'continue' ? await refsApi.continueOp(repoPath, op) : await refsApi.abortOp(repoPath, op);
      setOutput({ title: kind === 'continue' ? `Continue the ${op}` : `Abort the ${op}`, out });
      onChanged();
    });

  const abort = async () => {
    const yes = await confirm({
      title: `Abort the ${op}?`,
      message: `The repository goes back to where it was before the ${op} started. Conflict resolutions made so far are lost.`,
      confirmLabel: `Abort ${op}`,
      danger: true,
    });
    if (yes) await go('abort');
  };

  return (
    <>
      <div className="rf-banner" role="region" aria-label="Operation in progress">
        <div className="rf-banner-text">
          <strong>A {op} is in progress.</strong>{' '}
          {conflicts > 0 ? `${plural(conflicts, 'conflicted file')} left to resolve.` : 'No conflicts are left.'}
        </div>
        <Button
          variant="primary"
          onClick={() => go('continue')}
          disabled={conflicts > 0 || actions.busy !== null}
          busy={actions.busy === 'continue'}
          title={conflicts > 0 ? 'Resolve every conflicted file first' : undefined}
        >
          Continue {op}
        </Button>
        <Button variant="danger" onClick={abort} disabled={actions.busy !== null} busy={actions.busy === 'abort'}>
          Abort {op}…
        </Button>
      </div>
      <ErrorText error={actions.error} />
      {output && <GitOutputView title={output.title} out={output.out} stepsShown />}
    </>
  );
}
