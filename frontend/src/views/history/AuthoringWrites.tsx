// Writing what the AI tools proposed back into the repository: a proposed test to a path the user
// can change (replacing a file there only after asking), and code with doc comments over the file
// (a backup of the old file kept beside it). The paths stay inside the repository; the native side
// refuses anything else.
import { useState } from 'react';
import { invoke } from '../../ipc';
import { Button, ErrorText, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';

export interface AuthoringWriteResult {
  repo: string;
  file_rel: string;
  abs_path: string;
  bytes_written: number;
  backup_path: string | null;
}

export interface AuthoringChangedFile {
  path: string;
  status: string;
  staged: boolean;
}

export const authoringApi = {
  changedFiles: (repo: string) => invoke<AuthoringChangedFile[]>('ai_authoring_changed_files', { req: { repo, staged_only: false } }),
  readFile: (repo: string, fileRel: string) =>
    invoke<{ content: string; bytes: number; truncated: boolean }>('ai_authoring_file_read', { req: { repo, file_rel: fileRel } }),
  testApply: (repo: string, targetRel: string, content: string, overwrite: boolean) =>
    invoke<AuthoringWriteResult>('ai_test_apply', { req: { repo, target_rel: targetRel, content, overwrite } }),
  docApply: (repo: string, fileRel: string, annotated: string) =>
    invoke<AuthoringWriteResult>('ai_doc_comment_apply', { req: { repo, file_rel: fileRel, annotated, backup: true } }),
};

function Written({ result }: { result: AuthoringWriteResult }) {
  return (
    <p className="qm-ai-assist-note" role="status">
      Wrote {result.bytes_written} bytes to <code>{result.abs_path}</code>
      {result.backup_path && (
        <>
          ; the old file is kept as <code>{result.backup_path}</code>
        </>
      )}
      .
    </p>
  );
}

export function WriteTest({ repoPath, suggested, content }: { repoPath: string; suggested: string; content: string }) {
  const [target, setTarget] = useState(suggested);
  const [done, setDone] = useState<AuthoringWriteResult | null>(null);
  const action = useAction();
  const confirm = useConfirm();
  const write = () =>
    void action.run(async () => {
      setDone(null);
      const rel = target.trim();
      try {
        setDone(await authoringApi.testApply(repoPath, rel, content, false));
      } catch (e) {
        if (!String(e).includes('target already exists')) throw e;
        const yes = await confirm({ title: 'Replace the file?', message: `${rel} exists already. Replace it with the proposed test?`, confirmLabel: 'Replace', danger: true });
        if (yes) setDone(await authoringApi.testApply(repoPath, rel, content, true));
      }
    });
  return (
    <div className="qm-ai-file-actions">
      <input className="qm-input" value={target} onChange={(e) => setTarget(e.target.value)} aria-label="Test file path" spellCheck={false} />
      <Button small busy={action.busy} disabled={!target.trim()} onClick={write}>
        Write to…
      </Button>
      <ErrorText error={action.error} />
      {done && <Written result={done} />}
    </div>
  );
}

export function ApplyDocComments({ repoPath, file, annotated }: { repoPath: string; file: string; annotated: string }) {
  const [done, setDone] = useState<AuthoringWriteResult | null>(null);
  const action = useAction();
  const confirm = useConfirm();
  const apply = () =>
    void action.run(async () => {
      const yes = await confirm({
        title: `Write over ${file}?`,
        message: `The whole of ${file} is replaced by the code above; the old file is kept beside it as a backup.`,
        confirmLabel: 'Apply',
      });
      if (yes) setDone(await authoringApi.docApply(repoPath, file, annotated));
    });
  return (
    <div className="qm-ai-file-actions">
      <Button small busy={action.busy} onClick={apply}>
        Apply
      </Button>
      <ErrorText error={action.error} />
      {done && <Written result={done} />}
    </div>
  );
}

/** The repository's changed files to work on instead of the one shown. */
export function ChangedFilePicker({ repoPath, file, onPick }: { repoPath: string; file: string; onPick: (rel: string) => void }) {
  const [files, setFiles] = useState<AuthoringChangedFile[] | null>(null);
  const action = useAction();
  const list = () => void action.run(async () => setFiles(await authoringApi.changedFiles(repoPath)));
  const paths = files ? [...new Set(files.map((f) => f.path))] : [];
  return (
    <div className="qm-ai-file-actions">
      {files === null ? (
        <Button small variant="ghost" busy={action.busy} onClick={list}>
          Pick a changed file…
        </Button>
      ) : paths.length === 0 ? (
        <span className="qm-ai-assist-note">No changed files.</span>
      ) : (
        <select className="qm-input" value={paths.includes(file) ? file : ''} onChange={(e) => e.target.value && onPick(e.target.value)} aria-label="Changed file">
          <option value="">Changed files…</option>
          {paths.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
      )}
      <ErrorText error={action.error} />
    </div>
  );
}
