// AI help for a new merge request: a title, a description and a test plan written into the form
// from the branch's changes against its target, and a self-review and a risk score shown beside
// it. Every text that replaces what was in a field can be taken back once.
import { useEffect, useRef, useState } from 'react';
import { findingTone } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { PrRefs, PrRiskScore, PrSelfReview } from '../../api/types';
import { Badge, Button, ErrorText, type BadgeTone } from '../../components/ui';
import { useAiAction } from '../../lib/useAiAction';
import './mr.css';

type Action = 'title' | 'description' | 'test_plan' | 'review' | 'risk';

const WAITING: Record<Action, string> = {
  title: 'Writing a title…',
  description: 'Writing a description…',
  test_plan: 'Writing a test plan…',
  review: 'Reviewing the changes…',
  risk: 'Weighing the risk…',
};

const riskTone = (level: string): BadgeTone => (level === 'high' ? 'danger' : level === 'medium' ? 'warn' : 'ok');

/** The description with a test plan section added at its end. */
export function withTestPlan(description: string, bullets: string[]): string {
  const plan = `## Test plan\n${bullets.map((b) => `- ${b}`).join('\n')}`;
  return description.trim() === '' ? plan : `${description.trimEnd()}\n\n${plan}`;
}

export function MrAiAssist({
  repoPath,
  refs,
  blocked,
  title,
  description,
  onTitle,
  onDescription,
}: {
  repoPath: string;
  /** The target as base and the branch to merge as source. */
  refs: PrRefs;
  /** Why nothing can be asked yet (no two different branches chosen), if so. */
  blocked?: string;
  title: string;
  description: string;
  onTitle: (text: string) => void;
  onDescription: (text: string) => void;
}) {
  const [undo, setUndo] = useState<{ field: 'title' | 'description'; previous: string } | null>(null);
  const [screens, setScreens] = useState<string[]>([]);
  const [review, setReview] = useState<PrSelfReview | null>(null);
  const [risk, setRisk] = useState<PrRiskScore | null>(null);
  // A review or a score belongs to the branches it was made for.
  const key = `${repoPath}\n${refs.base_ref ?? ''}\n${refs.source_ref ?? ''}`;
  const { running, error, run: ask } = useAiAction<Action>(key);
  // The fields as they are when an answer arrives: the user may have typed while the model wrote.
  const latest = useRef({ title, description });
  latest.current = { title, description };
  useEffect(() => {
    setReview(null);
    setRisk(null);
    setScreens([]);
  }, [key]);

  const run = (action: Action) =>
    ask(action, async (who, live) => {
      if (action === 'title') {
        const r = await api.aiPrTitle(repoPath, who, refs);
        if (!r.title.trim()) throw 'The model gave no usable title. Try again or write it yourself.';
        if (live()) {
          setUndo({ field: 'title', previous: latest.current.title });
          onTitle(r.title);
        }
      } else if (action === 'description') {
        const r = await api.aiPrDescription(repoPath, who, refs);
        if (live()) {
          setUndo({ field: 'description', previous: latest.current.description });
          onDescription(r.description);
          setScreens(r.screenshot_targets);
        }
      } else if (action === 'test_plan') {
        const r = await api.aiPrTestPlan(repoPath, who, refs);
        if (r.bullets.length === 0) throw 'The model gave no test steps. Try again or write them yourself.';
        if (live()) {
          setUndo({ field: 'description', previous: latest.current.description });
          onDescription(withTestPlan(latest.current.description, r.bullets));
        }
      } else if (action === 'review') {
        const r = await api.aiPrSelfReview(repoPath, who, refs);
        if (live()) setReview(r);
      } else {
        const r = await api.aiPrRiskScore(repoPath, who, refs);
        if (live()) setRisk(r);
      }
    });

  const takeBack = () => {
    if (!undo) return;
    if (undo.field === 'title') onTitle(undo.previous);
    else onDescription(undo.previous);
    setUndo(null);
  };

  const button = (action: Action, label: string, hint: string) => (
    <Button small variant="ghost" busy={running === action} disabled={running !== null || blocked !== undefined} title={blocked ?? hint} onClick={() => void run(action)}>
      {label}
    </Button>
  );

  return (
    <div className="rf-ai-assist">
      <div className="rf-toolbar" role="group" aria-label="AI help">
        {button('title', 'AI title', 'Write the title from the changes')}
        {button('description', 'AI description', 'Write the description from the changes (replaces it)')}
        {button('test_plan', 'AI test plan', 'Add a test plan to the description')}
        {button('review', 'Self-review', 'Look for problems before reviewers do')}
        {button('risk', 'Risk', 'Score how risky the change is')}
        {undo && running === null && (
          <Button small onClick={takeBack}>
            Undo AI {undo.field}
          </Button>
        )}
      </div>
      {running && (
        <p className="rf-muted" role="status">
          {WAITING[running]}
        </p>
      )}
      <ErrorText error={error} />
      {screens.length > 0 && <p className="rf-muted">Screenshots would help for: {screens.join(', ')}</p>}
      {risk && (
        <section className="rf-ai-note" aria-label="Risk">
          <div>
            <Badge tone={riskTone(risk.level)}>{`Risk ${risk.score}/100 · ${risk.level}`}</Badge>
            {risk.flagged_areas.length > 0 && <span className="rf-muted"> Look closely at: {risk.flagged_areas.join(', ')}</span>}
          </div>
          {risk.rationale.trim() && (
            <details>
              <summary>Why</summary>
              <p className="rf-ai-text">{risk.rationale}</p>
            </details>
          )}
        </section>
      )}
      {review && (
        <section className="rf-ai-note" aria-label="Self-review">
          {review.findings.length === 0 ? (
            <p className="rf-muted">No problems found.</p>
          ) : (
            <ul className="rf-ai-list" aria-label="Findings">
              {review.findings.map((f, i) => (
                <li key={i}>
                  <Badge tone={findingTone(f.severity)}>{f.severity}</Badge> {f.file && <code>{f.file}</code>} {f.note}
                </li>
              ))}
            </ul>
          )}
          {review.passed_checks.length > 0 && (
            <ul className="rf-ai-list" aria-label="Passed checks">
              {review.passed_checks.map((c, i) => (
                <li key={i}>
                  <Badge tone="ok">ok</Badge> {c}
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </div>
  );
}
