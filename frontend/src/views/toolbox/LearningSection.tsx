// The toolbox's small Git course: experience points and level, today's tip and challenge, the
// learning paths with their steps, assessments answered here and submitted as a count, the
// guided tour with its progress; the reading material and practice in ./LearningLibrary, the
// mentor's hints and the bug bash in ./LearningPeople.
import { useState } from 'react';
import './learning.css';
import {
  learningApi,
  type Assessment,
  type LearningPath,
  type TutorialStep,
} from '../../api/toolboxLearning';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { plural } from '../../lib/format';
import LearningLibrary, { CodeText } from './LearningLibrary';
import LearningPeople from './LearningPeople';

/** Experience points the window grants for each right answer of a submitted assessment. */
export const xpPerRightAnswer = 10;

/** The number of right answers: each question's chosen answer against its key. */
export function gradeAnswers(assessment: Assessment, chosen: Record<string, number>): number {
  return assessment.questions.filter((q) => chosen[q.id] === q.correct_index).length;
}

export default function LearningSection() {
  const xp = useAsync(async () => {
    const [points, level] = await Promise.all([learningApi.xp(), learningApi.level()]);
    return { points, level };
  }, []);
  const refreshXp = () => void xp.reload();
  return (
    <section className="tb-section" aria-labelledby="tb-learning-title">
      <div className="tb-item-head">
        <h2 id="tb-learning-title" className="tb-title tb-grow">
          Learning
        </h2>
        <span className="tb-xp" role="status" aria-label="Experience">
          {xp.data ? (
            <>
              <strong>{xp.data.points} XP</strong> · Level {xp.data.level}
            </>
          ) : (
            <Spinner small label="Loading experience" />
          )}
        </span>
      </div>
      <ErrorText error={xp.error} />
      <Today />
      <Paths />
      <Assessments onXpChanged={refreshXp} />
      <Tour onXpChanged={refreshXp} />
      <LearningLibrary onXpChanged={refreshXp} />
      <LearningPeople />
    </section>
  );
}

function Today() {
  const today = useAsync(async () => {
    const [tip, challenge] = await Promise.all([learningApi.tipToday(), learningApi.challengeToday()]);
    return { tip, challenge };
  }, []);
  if (today.error) return <ErrorText error={today.error} />;
  if (!today.data) return <Spinner small label="Loading today's tip" />;
  const { tip, challenge } = today.data;
  return (
    <div className="tb-learn-grid">
      <div className="tb-card" aria-label="Tip of the day">
        <span className="tb-muted">Tip of the day · {tip.category}</span>
        <span className="tb-name">
          <CodeText text={tip.title} />
        </span>
        <p className="tb-text">
          <CodeText text={tip.body} />
        </p>
      </div>
      <div className="tb-card" aria-label="Today's challenge">
        <span className="tb-muted">Today's challenge · {challenge.xp_reward} XP</span>
        <span className="tb-name">{challenge.title}</span>
        <p className="tb-text">{challenge.objective}</p>
        <code className="tb-hint">{challenge.hint}</code>
      </div>
    </div>
  );
}

function Paths() {
  const paths = useAsync(learningApi.paths, []);
  // The steps marked in each path, as the last mark answered them.
  const [marked, setMarked] = useState<Record<string, string[]>>({});
  const act = useAction();
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Learning paths</h3>
      <p className="tb-muted">Marked steps are kept; this list shows them done until the program restarts.</p>
      <ErrorText error={paths.error ?? act.error} />
      {paths.data && (
        <ul className="tb-list" aria-label="Learning paths">
          {paths.data.map((p: LearningPath) => (
            <li key={p.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{p.title}</span>
                <Badge tone={p.level === 'advanced' ? 'accent' : 'info'}>{p.level}</Badge>
              </div>
              <ol className="tb-steps" aria-label={`Steps of ${p.title}`}>
                {p.steps.map((s) => {
                  const done = (marked[p.id] ?? []).includes(s.id);
                  return (
                    <li key={s.id} className="tb-item-head">
                      <span className="tb-grow">
                        {s.title} <span className="tb-muted">({s.kind})</span>
                      </span>
                      {done ? (
                        <Badge tone="ok">Done</Badge>
                      ) : (
                        <Button
                          small
                          disabled={act.busy}
                          onClick={() =>
                            void act.run(async () => {
                              const list = await learningApi.pathMark(p.id, s.id);
                              setMarked((m) => ({ ...m, [p.id]: list }));
                            })
                          }
                        >
                          Mark done
                        </Button>
                      )}
                    </li>
                  );
                })}
              </ol>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Assessments({ onXpChanged }: { onXpChanged: () => void }) {
  const list = useAsync(learningApi.assessments, []);
  const [open, setOpen] = useState<string | null>(null);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Assessments</h3>
      <ErrorText error={list.error} />
      {list.data && (
        <ul className="tb-list" aria-label="Assessments">
          {list.data.map((a) => (
            <li key={a.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name tb-grow">{a.title}</span>
                <span className="tb-muted">{plural(a.questions.length, 'question')}</span>
                <Button small onClick={() => setOpen(open === a.id ? null : a.id)} aria-expanded={open === a.id}>
                  {open === a.id ? 'Close' : 'Take'}
                </Button>
              </div>
              {open === a.id && <Quiz assessment={a} onXpChanged={onXpChanged} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Quiz({ assessment, onXpChanged }: { assessment: Assessment; onXpChanged: () => void }) {
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const [result, setResult] = useState<number | null>(null);
  const act = useAction();
  const answered = assessment.questions.every((q) => chosen[q.id] !== undefined);
  return (
    <form
      className="tb-form"
      aria-label={`${assessment.title} quiz`}
      onSubmit={(e) => {
        e.preventDefault();
        void act.run(async () => {
          const right = gradeAnswers(assessment, chosen);
          const stored = await learningApi.assessmentSubmit(assessment.id, right);
          if (right > 0) await learningApi.xpGrant(right * xpPerRightAnswer, `assessment ${assessment.id}`);
          setResult(stored);
          onXpChanged();
        });
      }}
    >
      {assessment.questions.map((q) => (
        <fieldset key={q.id} className="tb-question">
          <legend>{q.prompt}</legend>
          {q.answers.map((answer, i) => (
            <label key={i} className="tb-answer">
              <input
                type="radio"
                name={`${assessment.id}-${q.id}`}
                checked={chosen[q.id] === i}
                onChange={() => {
                  setChosen({ ...chosen, [q.id]: i });
                  setResult(null);
                }}
              />
              {answer}
            </label>
          ))}
        </fieldset>
      ))}
      <div className="tb-row">
        <Button type="submit" variant="primary" busy={act.busy} disabled={!answered}>
          Submit answers
        </Button>
        {result !== null && (
          <span role="status" aria-label="Assessment result">
            {result} of {assessment.questions.length} right
            {result > 0 ? ` · +${result * xpPerRightAnswer} XP` : ''}
          </span>
        )}
      </div>
      <ErrorText error={act.error} />
    </form>
  );
}

/** Experience points the window grants once every tour step is done. */
export const tourXp = 100;

function Tour({ onXpChanged }: { onXpChanged: () => void }) {
  const steps = useAsync(learningApi.tutorialSteps, []);
  const progress = useAsync(learningApi.tutorialProgress, []);
  const act = useAction();
  const done = progress.data ?? [];
  const all = steps.data ?? [];
  const finished = all.filter((s) => done.includes(s.id)).length;
  const mark = (step: TutorialStep) =>
    act.run(async () => {
      const before = all.every((s) => done.includes(s.id));
      const list = await learningApi.tutorialMarkDone(step.id);
      progress.set(list);
      // The tour's achievement, granted when the last step is first done.
      if (!before && all.every((s) => list.includes(s.id))) {
        await learningApi.xpGrant(tourXp, 'tour completed');
        onXpChanged();
      }
    });
  return (
    <div className="tb-part">
      <div className="tb-item-head">
        <h3 className="tb-subtitle tb-grow">Tour</h3>
        {steps.data && progress.data && (
          <span role="status" aria-label="Tour progress">
            {finished} of {all.length} steps done
          </span>
        )}
      </div>
      {steps.data && progress.data && (
        <progress className="tb-progress" max={all.length} value={finished} aria-label="Tour done" />
      )}
      <ErrorText error={steps.error ?? progress.error ?? act.error} />
      {steps.data && progress.data && (
        <ol className="tb-list" aria-label="Tour steps">
          {all.map((s) => (
            <li key={s.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name tb-grow">{s.title}</span>
                <span className="tb-muted">{s.action_hint}</span>
                {done.includes(s.id) ? (
                  <Badge tone="ok">Done</Badge>
                ) : (
                  <Button small disabled={act.busy} onClick={() => void mark(s)}>
                    Done
                  </Button>
                )}
              </div>
              <p className="tb-text">
                <CodeText text={s.body} />
              </p>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
