// AI help beside the commit message: a message written from the staged change, several variants to
// pick from, a proposal to split the change into smaller commits, and a lint of the message in the
// box. Nothing is committed from here: the text only ever lands in the box, where the user edits it.
import { useEffect, useRef, useState } from 'react';
import { findingTone, joinMessage } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { AiReviewDiffResult, CommitLintScore, CommitSplitPlan, CommitSuggestion, CommitVariantSet } from '../../api/types';
import { Badge, Button, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';

type Action = 'message' | 'variants' | 'split' | 'lint' | 'review';

type Result =
  | { kind: 'message'; suggestion: CommitSuggestion; filled: boolean }
  | { kind: 'variants'; set: CommitVariantSet }
  | { kind: 'split'; plan: CommitSplitPlan }
  | { kind: 'lint'; score: CommitLintScore }
  | { kind: 'review'; review: AiReviewDiffResult };

const WAITING: Record<Action, string> = {
  message: 'Writing a commit message…',
  variants: 'Writing variants…',
  split: 'Looking for a split…',
  lint: 'Checking the message…',
  review: 'Reviewing the changes…',
};

export function AiCommitAssist({
  repoPath,
  stagedCount,
  message,
  onMessage,
}: {
  repoPath: string;
  stagedCount: number;
  message: string;
  /** Puts a text into the commit message box. */
  onMessage: (text: string) => void;
}) {
  const { running, error, run: ask } = useAiAction<Action>(repoPath);
  const [result, setResult] = useState<Result | null>(null);
  // The box as it is when an answer arrives: the user may have typed while the model wrote.
  const latest = useRef(message);
  latest.current = message;

  useEffect(() => setResult(null), [repoPath]);

  const noStaged = stagedCount === 0 ? 'Stage the changes first: the AI reads the staged diff.' : undefined;
  const noMessage = message.trim() === '' ? 'Write a message to lint first.' : undefined;

  const run = (action: Action) => {
    setResult(null);
    return ask(action, async (who, live) => {
      let next: Result;
      if (action === 'message') {
        const suggestion = await api.aiCommitGenerate(repoPath, who);
        // Text the user already wrote is never overwritten without asking.
        const filled = latest.current.trim() === '';
        if (live() && filled) onMessage(joinMessage(suggestion.subject, suggestion.body, suggestion.footers));
        next = { kind: 'message', suggestion, filled };
      } else if (action === 'variants') {
        next = { kind: 'variants', set: await api.aiCommitVariants(repoPath, who) };
      } else if (action === 'split') {
        next = { kind: 'split', plan: await api.aiCommitSplit(repoPath, who) };
      } else if (action === 'lint') {
        next = { kind: 'lint', score: await api.aiCommitLint(repoPath, who, message) };
      } else {
        // Without refs the review reads the uncommitted changes, staged or not.
        next = { kind: 'review', review: await api.aiReviewDiff(repoPath, who) };
      }
      if (live()) setResult(next);
    });
  };

  const use = (text: string) => {
    onMessage(text);
    setResult(null);
  };

  const button = (action: Action, label: string, why: string | undefined, hint: string) => (
    <Button small variant="ghost" busy={running === action} disabled={running !== null || why !== undefined} title={why ?? hint} onClick={() => void run(action)}>
      {label}
    </Button>
  );

  return (
    <div className="qm-ai-assist">
      <div className="qm-ai-assist-actions" role="group" aria-label="AI help">
        {button('message', 'AI message', noStaged, 'Write a commit message from the staged change')}
        {button('variants', 'Variants', noStaged, 'Several messages for the staged change, in different tones')}
        {button('split', 'Split', noStaged, 'Propose smaller commits for the staged change')}
        {button('lint', 'Lint', noMessage, 'Score the message in the box and list its problems')}
        {button('review', 'Review', undefined, 'Review the uncommitted changes before committing them')}
      </div>
      {running && (
        <div className="qm-ai-assist-waiting" role="status">
          {WAITING[running]}
        </div>
      )}
      <ErrorText error={error} />
      {result && (
        <section className="qm-ai-assist-result" aria-label="AI suggestion">
          <ResultView result={result} onUse={use} />
          <div className="qm-ai-assist-foot">
            <span className="qm-ai-assist-by">
              {by(result)} · check the text before committing
            </span>
            <Button small variant="ghost" onClick={() => setResult(null)}>
              Close
            </Button>
          </div>
        </section>
      )}
    </div>
  );
}

function by(result: Result): string {
  const r =
    result.kind === 'message'
      ? result.suggestion
      : result.kind === 'variants'
        ? result.set
        : result.kind === 'split'
          ? result.plan
          : result.kind === 'lint'
            ? result.score
            : result.review;
  return r.model ? `By ${r.provider} · ${r.model}` : `By ${r.provider}`;
}

function ResultView({ result, onUse }: { result: Result; onUse: (text: string) => void }) {
  switch (result.kind) {
    case 'review': {
      const { comments, summary } = result.review;
      return (
        <>
          {summary.trim() && <p className="qm-ai-assist-text">{summary}</p>}
          {comments.length === 0 ? (
            <p className="qm-ai-assist-note">No problems found.</p>
          ) : (
            <ul className="qm-ai-assist-list" aria-label="Review comments">
              {comments.map((c, i) => (
                <li key={i}>
                  <Badge tone={findingTone(c.severity)}>{c.severity}</Badge>{' '}
                  {c.file && <code>{c.line ? `${c.file}:${c.line}` : c.file}</code>} {c.message}
                  {c.suggestion && <pre className="qm-ai-assist-text">{c.suggestion}</pre>}
                </li>
              ))}
            </ul>
          )}
        </>
      );
    }
    case 'message': {
      const { suggestion, filled } = result;
      const text = joinMessage(suggestion.subject, suggestion.body, suggestion.footers);
      if (filled) return <p className="qm-ai-assist-note">The message is in the box.</p>;
      return (
        <>
          <p className="qm-ai-assist-note">The box already has a message; this one is here to take instead:</p>
          <pre className="qm-ai-assist-text">{text}</pre>
          <Button small onClick={() => onUse(text)}>
            Replace the message
          </Button>
        </>
      );
    }
    case 'variants': {
      const { variants } = result.set;
      if (variants.length === 0) return <p className="qm-ai-assist-note">The model gave no variants. Try again or write the message yourself.</p>;
      return (
        <ul className="qm-ai-assist-list" aria-label="Message variants">
          {variants.map((v, i) => (
            <li key={i}>
              <Badge tone="info">{v.tone || 'variant'}</Badge> <strong>{v.subject}</strong>
              {v.body && <pre className="qm-ai-assist-text">{v.body}</pre>}
              <Button small onClick={() => onUse(joinMessage(v.subject, v.body))} aria-label={`Use: ${v.subject}`}>
                Use
              </Button>
            </li>
          ))}
        </ul>
      );
    }
    case 'split': {
      const { proposals } = result.plan;
      if (proposals.length === 0) return <p className="qm-ai-assist-note">No split proposed: the staged change reads as one commit.</p>;
      return (
        <>
          <p className="qm-ai-assist-note">
            {`${plural(proposals.length, 'commit')} proposed. Stage each group's files and commit them one at a time.`}
          </p>
          <ol className="qm-ai-assist-list" aria-label="Proposed commits">
            {proposals.map((p, i) => (
              <li key={i}>
                <strong>{p.subject}</strong>
                {p.rationale && <div className="qm-ai-assist-why">{p.rationale}</div>}
                <ul className="qm-ai-assist-files" aria-label={`Files of ${p.subject}`}>
                  {p.files.map((f) => (
                    <li key={f}>
                      <code>{f}</code>
                    </li>
                  ))}
                </ul>
                <Button small onClick={() => onUse(joinMessage(p.subject, p.body))} aria-label={`Use the message of ${p.subject}`}>
                  Use this message
                </Button>
              </li>
            ))}
          </ol>
        </>
      );
    }
    case 'lint': {
      const { score } = result;
      return (
        <>
          <div className="qm-ai-assist-score">
            Score {score.score}/100{' '}
            <Badge tone={score.passes ? 'ok' : 'warn'}>{score.passes ? 'Passes' : 'Needs work'}</Badge>
          </div>
          {score.issues.length > 0 ? (
            <ul className="qm-ai-assist-list" aria-label="Message problems">
              {score.issues.map((issue, i) => (
                <li key={i}>
                  <Badge tone={findingTone(issue.severity)}>{issue.severity}</Badge>{' '}
                  {issue.message}
                </li>
              ))}
            </ul>
          ) : (
            <p className="qm-ai-assist-note">No problems found.</p>
          )}
          {score.suggested_rewrite.trim() !== '' && (
            <>
              <pre className="qm-ai-assist-text" aria-label="Suggested rewrite">
                {score.suggested_rewrite}
              </pre>
              <Button small onClick={() => onUse(score.suggested_rewrite.trim())}>
                Use the rewrite
              </Button>
            </>
          )}
        </>
      );
    }
  }
}
