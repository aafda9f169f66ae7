// The model's answer about one repository with the file lines it cites; a cited line opens the
// repository. Only lines of files the model was shown are cited, so each one can be checked.
import type { CitedAnswer } from '../../api/types';
import './aiRepos.css';

export function CitedAnswerView({ cited, repoName, onOpen }: { cited: CitedAnswer; repoName: string; onOpen: (repo: string) => void }) {
  return (
    <section className="ask-answer" aria-label="Answer">
      <p className="ask-explanation">{cited.answer}</p>
      {cited.note && <p className="ask-muted">{cited.note}</p>}
      {cited.citations.length === 0 ? (
        <p className="ask-muted">{`The answer cites no file of ${repoName}: check it before relying on it.`}</p>
      ) : (
        <ol className="ask-hits" aria-label="Cited lines">
          {cited.citations.map((c) => (
            <li key={`${c.file}:${c.line}`} className="ask-hit">
              <button type="button" className="ask-hit-where" onClick={() => onOpen(c.repo)} title={`Open ${c.repo}`}>
                {`${repoName} › ${c.file}:${c.line}`}
              </button>
            </li>
          ))}
        </ol>
      )}
      {cited.used_provider && <p className="ask-muted">{`Answered by ${cited.used_provider}`}</p>}
    </section>
  );
}
