// The repository's language servers: for each of the six languages whether its server runs,
// stopped, crashed or is not installed, the command it runs (or would run) with where it was
// found, and its last problem; Start starts one (in a trusted repository only). Below, which
// languages have a server at all and which rely on the built-in index or get nothing.
import { useState } from 'react';
import { ideApi, type LanguageServerStatus, type LspLanguage } from '../../api/ide';
import { Badge, Button, ErrorText, type BadgeTone } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { coverage } from './languageCoverage';

const tone: Record<LanguageServerStatus['status'], BadgeTone> = { running: 'ok', stopped: 'neutral', crashed: 'danger', missing: 'warn' };

export function ServersPanel({ repoPath, onStarted }: { repoPath: string; onStarted: (language: LspLanguage) => void }) {
  const statuses = useAsync(() => ideApi.lspStatuses(repoPath), [repoPath]);
  const [starting, setStarting] = useState<LspLanguage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const start = async (language: LspLanguage) => {
    setStarting(language);
    setError(null);
    try {
      const status = await ideApi.lspStart(repoPath, language);
      if (status.status === 'running') onStarted(language);
      await statuses.reload();
    } catch (e) {
      setError(`The ${language} language server could not be started: ${String(e)}`);
    } finally {
      setStarting(null);
    }
  };
  return (
    <section className="ide-panel" aria-label="Language servers">
      <div className="ide-toolbar">
        <Button small busy={statuses.loading} onClick={() => void statuses.reload()}>
          Refresh
        </Button>
        <span className="ide-muted">Language servers run only in a trusted repository; without one the built-in index answers.</span>
      </div>
      <ErrorText error={statuses.error ? `The language servers could not be listed: ${statuses.error}` : error} />
      {statuses.data && (
        <table className="ide-table ide-servers" aria-label="Language servers">
          <thead>
            <tr>
              <th>Language</th>
              <th>Status</th>
              <th>Command</th>
              <th>Last problem</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {statuses.data.map((s) => (
              <tr key={s.language}>
                <td>{s.language}</td>
                <td>
                  <Badge tone={tone[s.status]}>{s.status}</Badge>
                  {s.status === 'crashed' && s.exit_code !== null && <span className="ide-muted"> code {s.exit_code}</span>}
                  {s.restart_count > 0 && <span className="ide-muted"> restarted {s.restart_count}×</span>}
                </td>
                <td>
                  {s.command ? (
                    <span className="ide-mono" title={s.command.note}>
                      {s.command.display_command} <span className="ide-muted">({s.command.source})</span>
                    </span>
                  ) : (
                    <span className="ide-muted">none installed</span>
                  )}
                </td>
                <td className="ide-message">{s.last_error ?? ''}</td>
                <td>
                  {s.status !== 'running' && s.status !== 'missing' && (
                    <Button small busy={starting === s.language} disabled={starting !== null} onClick={() => void start(s.language)} aria-label={`Start the ${s.language} language server`}>
                      Start
                    </Button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <table className="ide-table ide-coverage" aria-label="What answers for each language">
        <thead>
          <tr>
            <th>Languages</th>
            <th>Answered by</th>
          </tr>
        </thead>
        <tbody>
          {coverage.map((row) => (
            <tr key={row.languages}>
              <td>{row.languages}</td>
              <td className="ide-message">{row.answers}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
