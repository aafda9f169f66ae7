// The course's reading and practice: recreate-this-commit puzzles (marked solved), rebase
// conflict scenarios, concept guides, sandbox exercises, achievements and community challenges.
import { useState } from 'react';
import { learningApi } from '../../api/toolboxLearning';
import { Badge, Button, ErrorText } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

/** A course text with its `backquoted` parts shown as code. */
export function CodeText({ text }: { text: string }) {
  const parts = text.split('`');
  // An odd number of backquotes leaves the last one as it stands.
  if (parts.length % 2 === 0) return <>{text}</>;
  return <>{parts.map((p, i) => (i % 2 === 1 ? <code key={i}>{p}</code> : p))}</>;
}

/** A glyph for each icon name the achievements use. */
const icons: Record<string, string> = { compass: '🧭', 'rotate-ccw': '↺', users: '👥', bug: '🐞' };

export default function LearningLibrary({ onXpChanged }: { onXpChanged: () => void }) {
  return (
    <>
      <Puzzles onXpChanged={onXpChanged} />
      <RebaseScenarios />
      <Guides />
      <SandboxTopics />
      <Achievements />
      <CommunityChallenges />
    </>
  );
}

function Puzzles({ onXpChanged }: { onXpChanged: () => void }) {
  const puzzles = useAsync(learningApi.puzzles, []);
  const [solved, setSolved] = useState<string[]>([]);
  const act = useAction();
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Puzzles</h3>
      <p className="tb-muted">A puzzle solved for the first time earns 75 XP.</p>
      <ErrorText error={puzzles.error ?? act.error} />
      {puzzles.data && (
        <ul className="tb-list" aria-label="Puzzles">
          {puzzles.data.map((p) => (
            <li key={p.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name tb-grow">{p.title}</span>
                {solved.includes(p.id) ? (
                  <Badge tone="ok">Solved</Badge>
                ) : (
                  <Button
                    small
                    disabled={act.busy}
                    onClick={() =>
                      void act.run(async () => {
                        await learningApi.puzzleMarkDone(p.id);
                        setSolved((s) => [...s, p.id]);
                        onXpChanged();
                      })
                    }
                  >
                    Mark solved
                  </Button>
                )}
              </div>
              <p className="tb-text">{p.description}</p>
              <p className="tb-muted">
                Start: {p.starting_state} Goal: {p.target_log_summary}
              </p>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function RebaseScenarios() {
  const scenarios = useAsync(learningApi.rebaseScenarios, []);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Rebase scenarios</h3>
      <ErrorText error={scenarios.error} />
      {scenarios.data && (
        <ul className="tb-list" aria-label="Rebase scenarios">
          {scenarios.data.map((s) => (
            <li key={s.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name tb-grow">{s.title}</span>
                <Badge tone={s.difficulty === 'hard' ? 'danger' : s.difficulty === 'medium' ? 'warn' : 'ok'}>
                  {s.difficulty}
                </Badge>
              </div>
              <ol className="tb-steps">
                {s.setup_steps.map((step, i) => (
                  <li key={i}>{step}</li>
                ))}
              </ol>
              <p className="tb-muted">Outcome: {s.expected_outcome}</p>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Guides() {
  const guides = useAsync(learningApi.guides, []);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Concept guides</h3>
      <ErrorText error={guides.error} />
      {guides.data && (
        <ul className="tb-list" aria-label="Concept guides">
          {guides.data.map((g) => (
            <li key={g.id} className="tb-item">
              <details>
                <summary>
                  <span className="tb-name">{g.title}</span> <span className="tb-muted">{g.category}</span>
                </summary>
                <p className="tb-text">
                  <CodeText text={g.body_markdown} />
                </p>
              </details>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function SandboxTopics() {
  const topics = useAsync(learningApi.sandboxTopics, []);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Sandbox exercises</h3>
      <ErrorText error={topics.error} />
      {topics.data && (
        <ul className="tb-list" aria-label="Sandbox exercises">
          {topics.data.map((t) => (
            <li key={t.id} className="tb-item">
              <span className="tb-name">{t.title}</span>
              <p className="tb-text">{t.description}</p>
              <ol className="tb-steps">
                {t.steps.map((step, i) => (
                  <li key={i}>{step}</li>
                ))}
              </ol>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Achievements() {
  const achievements = useAsync(learningApi.achievements, []);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Achievements</h3>
      <ErrorText error={achievements.error} />
      {achievements.data && (
        <ul className="tb-learn-grid" aria-label="Achievements">
          {achievements.data.map((a) => (
            <li key={a.id} className="tb-card">
              <span className="tb-name">
                <span aria-hidden="true">{icons[a.icon] ?? '★'}</span> {a.title}
              </span>
              <span className="tb-muted">
                {a.description} · {a.xp} XP
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function CommunityChallenges() {
  const challenges = useAsync(learningApi.communityChallenges, []);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Community challenges</h3>
      <ErrorText error={challenges.error} />
      {challenges.data && (
        <ul className="tb-list" aria-label="Community challenges">
          {challenges.data.map((c) => (
            <li key={c.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name tb-grow">{c.title}</span>
                <span className="tb-muted">until {fullDate(Math.floor(c.deadline_ts / 1000))}</span>
              </div>
              {c.leaderboard.length === 0 ? (
                <span className="tb-muted">No entries yet</span>
              ) : (
                <ol className="tb-steps" aria-label={`Leaderboard of ${c.title}`}>
                  {c.leaderboard.map((e, i) => (
                    <li key={i}>
                      {e.handle}: {e.score_seconds} s
                    </li>
                  ))}
                </ol>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
