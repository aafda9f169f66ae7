// An AI patch proposal as the user reads it: its title and summary, the AI's warnings and
// blockers, and each file with its change type, edit count and hunks line by line. It is shown
// only; nothing here writes the file.
import type { IdeAiPatchProposal, IdeAiProposalFile } from '../../api/ideAi';
import { Badge } from '../../components/ui';
import { plural } from '../../lib/format';
import { DiffLines } from './refactor';

const changeTone: Record<IdeAiProposalFile['change_type'], 'danger' | 'accent' | 'info' | 'warn'> = {
  create: 'info',
  delete: 'danger',
  rename: 'accent',
  modify: 'warn',
};

function Notes({ blockers, warnings }: { blockers: string[]; warnings: string[] }) {
  return (
    <>
      {warnings.map((w, i) => (
        <p key={`w${i}`} className="ide-muted">
          {w}
        </p>
      ))}
      {blockers.map((b, i) => (
        <p key={`b${i}`} className="ide-blocker">
          {b}
        </p>
      ))}
    </>
  );
}

function ProposalFile({ file, onOpen }: { file: IdeAiProposalFile; onOpen: (rel: string, line?: number) => void }) {
  const line = file.hunks[0]?.old_start_line ?? undefined;
  return (
    <li className="ide-match" aria-label={`Proposed change to ${file.rel_path}`}>
      <div className="ide-refactor-file">
        {file.change_type === 'create' ? (
          <span className="ide-mono">{file.rel_path}</span>
        ) : (
          <button type="button" className="ide-link ide-mono" onClick={() => onOpen(file.rel_path, line || undefined)}>
            {file.rel_path}
          </button>
        )}
        <Badge tone={changeTone[file.change_type]}>{file.change_type}</Badge>
      </div>
      {file.summary && <p className="ide-muted">{file.summary}</p>}
      <Notes blockers={file.blockers} warnings={file.warnings} />
      {file.hunks.length === 0 && file.diff.trim() !== '' && <DiffLines text={file.diff} />}
      {file.hunks.map((h, i) => (
        <div key={i} className="ide-hunk">
          {h.diff && <DiffLines text={h.diff} />}
          <div className="ide-muted">
            +{h.additions ?? 0} −{h.deletions ?? 0}
          </div>
        </div>
      ))}
    </li>
  );
}

export function AiProposal({ proposal, onOpen }: { proposal: IdeAiPatchProposal; onOpen: (rel: string, line?: number) => void }) {
  return (
    <div role="region" aria-label="AI patch proposal" className="ide-refactor-preview">
      <strong>{proposal.title}</strong>
      <p className="ide-muted">
        {plural(proposal.total_files, 'file')}, {plural(proposal.total_edits, 'edit')}. A proposal only: no file was changed.
      </p>
      {proposal.summary && <p>{proposal.summary}</p>}
      <Notes blockers={proposal.blockers} warnings={proposal.warnings} />
      <ul className="ide-list" aria-label="Proposed files">
        {proposal.files.map((f, i) => (
          <ProposalFile key={`${f.rel_path}:${i}`} file={f} onOpen={onOpen} />
        ))}
      </ul>
    </div>
  );
}
