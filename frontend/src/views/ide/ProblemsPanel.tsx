// The repository's problems: those the last task run printed (from the IDE's tasks or Build &
// test), merge-conflict markers always, the project's own checks (compiler, syntax checks) in a
// trusted repository, with notes on what was skipped and why; and the language tools the IDE
// found for each language. A problem in a file can be handed to the AI
// panel for a proposed fix.
import { ideApi, type IdeDiagnostic, type IdeProjectDiagnostics } from '../../api/ide';
import { Badge, Button, EmptyState, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useTaskProblems } from '../../state/taskProblems';
import { useState } from 'react';

/** Problems at their files and lines: each place opens the file there. */
export function ProblemList({
  problems,
  label,
  onOpen,
  onFix,
}: {
  problems: IdeDiagnostic[];
  label: string;
  onOpen: (rel: string, line: number) => void;
  onFix?: (d: IdeDiagnostic) => void;
}) {
  return (
    <ul className="ide-list" aria-label={label}>
      {problems.map((d, i) => (
        <li key={i} className="ide-problem">
          <Badge tone={d.severity === 'error' ? 'danger' : 'warn'}>{d.severity}</Badge>
          {d.rel_path ? (
            <button type="button" className="ide-link ide-mono" onClick={() => onOpen(d.rel_path!, d.line ?? 1)}>
              {d.rel_path}
              {d.line !== null ? `:${d.line}` : ''}
              {d.column !== null ? `:${d.column}` : ''}
            </button>
          ) : (
            <span className="ide-muted">no file</span>
          )}
          {d.code && <span className="ide-mono">{d.code}</span>}
          <span className="ide-message">{d.message}</span>
          <span className="ide-muted">{d.source}</span>
          {onFix && d.rel_path && (
            <Button small onClick={() => onFix(d)}>
              Fix diagnostic
            </Button>
          )}
        </li>
      ))}
    </ul>
  );
}

function Diagnostics({
  report,
  onOpen,
  onFix,
}: {
  report: IdeProjectDiagnostics;
  onOpen: (rel: string, line: number) => void;
  onFix?: (d: IdeDiagnostic) => void;
}) {
  return (
    <>
      <p className="ide-muted" role="status">
        {plural(report.diagnostics.length, 'problem')}
        {report.truncated ? ' (the first ones only)' : ''}
        {report.tool_runs.length > 0 ? `; ran ${report.tool_runs.map((r) => r.note).join(', ')}` : ''}.
      </p>
      {report.notes.map((n) => (
        <p key={n} className="ide-muted ide-note">
          {n}
        </p>
      ))}
      {report.diagnostics.length === 0 ? (
        <EmptyState title="No problems found" />
      ) : (
        <ProblemList problems={report.diagnostics} label="Problems" onOpen={onOpen} onFix={onFix} />
      )}
    </>
  );
}

/** What the last task run printed as problems, whichever view ran it. */
function TaskRunProblems({ repoPath, onOpen, onFix }: { repoPath: string; onOpen: (rel: string, line: number) => void; onFix?: (d: IdeDiagnostic) => void }) {
  const last = useTaskProblems(repoPath);
  if (!last || last.problems.length === 0) return null;
  return (
    <div role="region" aria-label="Problems from the last task">
      <p className="ide-muted" role="status">
        {plural(last.problems.length, 'problem')} from the last task, <span className="ide-mono">{last.command}</span>.
      </p>
      <ProblemList problems={last.problems} label="Task problems" onOpen={onOpen} onFix={onFix} />
    </div>
  );
}

function ToolStatus({ repoPath }: { repoPath: string }) {
  const tools = useAsync(() => ideApi.languageTools(repoPath), [repoPath]);
  if (tools.error) return <ErrorText error={`The language tools could not be surveyed: ${tools.error}`} />;
  if (!tools.data) return <p className="ide-muted">Looking for language tools…</p>;
  const used = tools.data.languages.filter((l) => l.detected);
  return (
    <table className="ide-table" aria-label="Language tools">
      <thead>
        <tr>
          <th>Language</th>
          <th>Files</th>
          <th>Check</th>
          <th>Format</th>
        </tr>
      </thead>
      <tbody>
        {(used.length ? used : tools.data.languages).map((l) => (
          <tr key={l.language}>
            <td>{l.language}</td>
            <td>{l.file_count}</td>
            <td>{l.diagnostics ? `${l.diagnostics.tool}${l.diagnostics.version ? ` (${l.diagnostics.version})` : ''}` : 'none found'}</td>
            <td>{l.formatter ? `${l.formatter.tool}${l.formatter.version ? ` (${l.formatter.version})` : ''}` : 'none found'}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ProblemsPanel({
  repoPath,
  onOpen,
  onFix,
}: {
  repoPath: string;
  onOpen: (rel: string, line: number) => void;
  onFix?: (d: IdeDiagnostic) => void;
}) {
  const [report, setReport] = useState<IdeProjectDiagnostics | null>(null);
  const action = useAction();
  const check = () =>
    void action.run(async () => {
      setReport(await ideApi.diagnostics(repoPath));
    });
  return (
    <section className="ide-panel" aria-label="Problems">
      <div className="ide-toolbar">
        <Button small variant="primary" busy={action.busy} onClick={check}>
          Check the project
        </Button>
        {action.busy && <span className="ide-muted">The project's checks run one after another; this can take a while.</span>}
      </div>
      <ErrorText error={action.error} />
      <TaskRunProblems repoPath={repoPath} onOpen={onOpen} onFix={onFix} />
      {report && <Diagnostics report={report} onOpen={onOpen} onFix={onFix} />}
      <h4 className="ide-heading">Language tools</h4>
      <ToolStatus repoPath={repoPath} />
    </section>
  );
}
