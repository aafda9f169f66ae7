// What broke: the suspect commits of the repository the window works in, and where to bisect.
import { useState } from 'react';
import { learningApi, type WhatBrokeSummary } from '../../api/access';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useApp } from '../../state/app';

export function WhatBroke() {
  const { lastRepo } = useApp();
  const [repo, setRepo] = useState(lastRepo ?? '');
  const [limit, setLimit] = useState('10');
  const [result, setResult] = useState<WhatBrokeSummary | null>(null);
  const { busy, error, run } = useAction();

  return (
    <>
      <h2 className="settings-h2">What broke?</h2>
      <form
        aria-label="What broke"
        className="settings-row settings-wrap"
        onSubmit={(e) => {
          e.preventDefault();
          void run(async () => setResult(await learningApi.whatBroke(repo.trim(), Number(limit) || 0)));
        }}
      >
        <Field label="Repository">
          <input aria-label="Repository" value={repo} onChange={(e) => setRepo(e.target.value)} />
        </Field>
        <Field label="Commits to scan">
          <input aria-label="Commits to scan" inputMode="numeric" value={limit} onChange={(e) => setLimit(e.target.value)} />
        </Field>
        <Button type="submit" disabled={busy || !repo.trim()}>
          Find suspects
        </Button>
        {busy && <Spinner small />}
      </form>
      <ErrorText error={error} />
      {result && (
        <div aria-label="What broke summary" role="region">
          <p>
            <strong>{result.headline}</strong>
          </p>
          <ul>
            {result.bullet_points.map((b) => (
              <li key={b}>{b}</li>
            ))}
          </ul>
          {result.suspect_commits.length > 0 && (
            <ul className="settings-list" aria-label="Suspect commits">
              {result.suspect_commits.map((c) => (
                <li key={c.short_oid} className="settings-list-item">
                  <code>{c.short_oid}</code>
                  <span>{c.summary}</span>
                  <span className="settings-muted">
                    {c.author} · {fullDate(c.timestamp)} · {c.reason}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </>
  );
}
