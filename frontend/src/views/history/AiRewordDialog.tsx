// A new message for one commit, proposed by the model beside the current one. The text can be
// edited and copied; on the branch's last commit it can also replace the message (an amend),
// which is refused while anything is staged, because the amend would fold that into the commit.
import { useEffect, useState } from 'react';
import { joinMessage } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { AiCommitRewordProposal, CommitInfo } from '../../api/types';
import { Button, Dialog, ErrorText, Field, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';
import { CopyButton } from '../../components/CopyButton';
import { byLine } from './AiCopy';
import '../changes/changes.css';

export function AiRewordDialog({
  repoPath,
  commit,
  onApplied,
  onClose,
}: {
  repoPath: string;
  commit: CommitInfo;
  /** Told the new id after the last commit took the message. */
  onApplied: (oid: string) => void;
  onClose: () => void;
}) {
  const { running, error, run } = useAiAction<'reword'>(`${repoPath}\n${commit.oid}`);
  const [proposal, setProposal] = useState<AiCommitRewordProposal | null>(null);
  const [text, setText] = useState('');
  const [isHead, setIsHead] = useState(false);
  const [applying, setApplying] = useState(false);
  const [applyError, setApplyError] = useState<unknown>(null);
  const confirm = useConfirm();

  const ask = () =>
    run('reword', async (who, live) => {
      setProposal(null);
      const p = await api.aiCommitReword(repoPath, who, commit.oid);
      if (!live()) return;
      setProposal(p);
      setText(joinMessage(p.proposed_subject, p.proposed_body));
    });

  useEffect(() => {
    void ask();
    api.log(repoPath, 1).then(
      ([head]) => setIsHead(head?.oid === commit.oid),
      () => setIsHead(false),
    );
    // Asked once per commit shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [repoPath, commit.oid]);

  const apply = async () => {
    setApplyError(null);
    setApplying(true);
    try {
      // Read again now: the branch may have moved, or changes been staged, since the dialog opened.
      const [[head], files] = await Promise.all([api.log(repoPath, 1), api.repoFiles(repoPath)]);
      if (head?.oid !== commit.oid) {
        setIsHead(false);
        throw 'This is no longer the last commit of the branch, so its message cannot be replaced here. Copy the message instead.';
      }
      if (files.staged.length > 0) {
        throw `${plural(files.staged.length, 'staged file')} would go into the commit with the new message. Unstage them in the Changes view first, or copy the message.`;
      }
      const yes = await confirm({
        title: 'Replace the message of the last commit?',
        message: 'The commit gets a new id. If it was already pushed, the branch then needs a forced push.',
        confirmLabel: 'Replace message',
      });
      if (!yes) return;
      const oid = await api.amend(repoPath, text);
      onApplied(oid);
    } catch (e) {
      setApplyError(e);
    } finally {
      setApplying(false);
    }
  };

  const blank = text.trim() === '';

  return (
    <Dialog title={`Reword ${commit.short_oid} with AI`} onClose={onClose} wide>
      <div className="qm-ai-reword" aria-label="Reword proposal">
        <Field label="Current message">
          <pre className="qm-ai-assist-text" aria-label="Current message">
            {proposal ? joinMessage(proposal.original_subject, proposal.original_body) : commit.summary}
          </pre>
        </Field>
        {running && (
          <div className="qm-ai-assist-waiting" role="status">
            Writing a new message…
          </div>
        )}
        <AiErrorText error={error} />
        {proposal && (
          <>
            <Field label="Proposed message" hint={`${byLine(proposal.provider, proposal.model)} · edit it as you like before using it`}>
              <textarea className="qm-input" rows={6} value={text} onChange={(e) => setText(e.target.value)} />
            </Field>
            <ErrorText error={applyError} />
            {!isHead && <p className="qm-muted qm-ai-reword-why">Only the last commit of the branch can take a new message here; copy it for an older one.</p>}
          </>
        )}
        <div className="qm-dialog-footer">
          {(proposal || error !== null) && (
            <Button variant="ghost" onClick={() => void ask()} disabled={running !== null}>
              Try again
            </Button>
          )}
          {proposal && <CopyButton text={text} label="Copy message" small={false} />}
          {proposal && isHead && (
            <Button variant="primary" busy={applying} disabled={blank || running !== null} onClick={() => void apply()}>
              Replace the message
            </Button>
          )}
          <Button onClick={onClose}>Close</Button>
        </div>
      </div>
    </Dialog>
  );
}
