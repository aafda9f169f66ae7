// Who could review a new merge request: the authors of the recent commits of the files it
// changes, the user left out, ranked by how many of those files they worked on. Read from the
// repository's history; no AI involved.
import { useState } from 'react';
import { securityApi } from '../../api/commands';
import { invoke } from '../../ipc';
import { Button, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';

export interface ReviewerCandidate {
  author: string;
  recent_commits: number;
  touched_files: number;
}

export interface ReviewerSuggestions {
  candidates: ReviewerCandidate[];
  source: string;
}

export function reviewerSuggestions(repo: string, baseRef: string, sourceRef: string, me: string | null) {
  return invoke<ReviewerSuggestions>('ai_pr_reviewer_suggestions', me ? { repo, baseRef, sourceRef, me } : { repo, baseRef, sourceRef });
}

export function MrReviewers({ repoPath, baseRef, sourceRef, blocked }: { repoPath: string; baseRef: string; sourceRef: string; blocked?: string }) {
  const [found, setFound] = useState<ReviewerSuggestions | null>(null);
  const action = useAction();
  const suggest = () =>
    void action.run(async () => {
      const me = await securityApi.identityGet(repoPath).then(
        (i) => i.email,
        () => null,
      );
      setFound(await reviewerSuggestions(repoPath, baseRef, sourceRef, me));
    });
  return (
    <section className="mr-reviewers" aria-label="Suggested reviewers">
      <div className="rf-toolbar">
        <Button small disabled={!!blocked} busy={action.busy} onClick={suggest} title={blocked}>
          Suggest reviewers
        </Button>
        {found && found.candidates.length === 0 && (
          <span className="rf-muted">{found.source === 'no files in diff' ? 'The branches change no files.' : 'Nobody else has worked on these files lately.'}</span>
        )}
      </div>
      <ErrorText error={action.error} />
      {found && found.candidates.length > 0 && (
        <ol className="rf-list" aria-label="Reviewers">
          {found.candidates.map((c) => (
            <li key={c.author}>
              <span className="rf-mono">{c.author}</span>{' '}
              <span className="rf-muted">
                {plural(c.touched_files, 'changed file')}, {plural(c.recent_commits, 'recent commit')}
              </span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
