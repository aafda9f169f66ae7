// A pasted stack trace turned into its frames: every file-and-line location in it, in the order of
// the trace, each one opening that file at its line in the history's file view when the file can be
// placed in this repository. Nothing leaves this computer.
import { useState } from 'react';
import { uxApi } from '../../api/commands';
import type { UxStackFrame } from '../../api/types';
import { Button, Dialog, ErrorText, Field } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import './whatBroke.css';

/**
 * The frame's file as a path inside the repository, or null when it cannot be one: a path outside
 * the repository's folder, one that climbs out with "..", or one of another system. Words before
 * the path ("at f (/app/x.js") are dropped.
 */
export function repoRelative(file: string, repoPath: string): string | null {
  let f = file.trim();
  const root = repoPath.replace(/\/+$/, '');
  // A path in the repository's folder is taken from that folder on, so a space in a folder's
  // name is not taken for the end of the words before it.
  const inRoot = f.indexOf(`${root}/`);
  if (inRoot >= 0 && (inRoot === 0 || /[\s("'`]/.test(f[inRoot - 1]))) f = f.slice(inRoot);
  else {
    const cut = Math.max(f.lastIndexOf('('), f.lastIndexOf(' '), f.lastIndexOf('\t'));
    if (cut >= 0) f = f.slice(cut + 1);
  }
  f = f.replace(/^["'`]|["'`]$/g, '');
  if (f === '' || f.includes('\\')) return null;
  if (f.startsWith('/')) {
    if (!f.startsWith(`${root}/`)) return null;
    f = f.slice(root.length + 1);
  }
  f = f.replace(/^(\.\/)+/, '');
  if (f === '' || f.split('/').some((part) => part === '..' || part === '')) return null;
  return f;
}

export function StackTraceDialog({
  repoPath,
  onClose,
  onOpenFile,
}: {
  repoPath: string;
  onClose: () => void;
  /** Shows the file (relative to the repository) at the line. */
  onOpenFile: (file: string, line: number) => void;
}) {
  const [text, setText] = useState('');
  const [frames, setFrames] = useState<UxStackFrame[] | null>(null);
  const { busy, error, run } = useAction();

  const blank = text.trim() === '' ? 'Paste the stack trace first.' : undefined;

  const read = () =>
    void run(async () => {
      setFrames(null);
      setFrames(await uxApi.pasteStacktrace(text));
    });

  return (
    <Dialog title="Paste a stack trace" onClose={onClose} wide footer={<Button onClick={onClose}>Close</Button>}>
      <div className="qm-what-broke">
        <Field label="Stack trace" hint="Any trace or compiler output with file:line locations. It is read on this computer.">
          <textarea
            className="qm-input qm-what-broke-paste"
            rows={8}
            value={text}
            spellCheck={false}
            data-autofocus
            onChange={(e) => setText(e.target.value)}
            placeholder={'at parse (src/parse.ts:42:7)'}
          />
        </Field>
        <div className="qm-what-broke-actions">
          <Button variant="primary" busy={busy} disabled={busy || blank !== undefined} title={blank ?? 'Pick the file-and-line locations out of the trace'} onClick={read}>
            Find the frames
          </Button>
        </div>
        {busy && (
          <p className="qm-ai-assist-waiting" role="status">
            Reading the trace…
          </p>
        )}
        <ErrorText error={error} />
        {frames && frames.length === 0 && (
          <p className="qm-ai-assist-note" role="status">
            No frame found: no line names a file with a dot or slash in it followed by a colon and a line number, as in src/app.ts:42 or
            Foo.java:42 in parentheses.
          </p>
        )}
        {frames && frames.length > 0 && (
          <>
            <p className="qm-ai-assist-note" role="status">
              {plural(frames.length, 'frame')} found, in the order of the trace.
            </p>
            <ol className="qm-what-broke-list" aria-label="Frames">
              {frames.map((f, i) => {
                const inRepo = repoRelative(f.file, repoPath);
                return (
                  <li key={i} className="qm-stack-frame">
                    <span>
                      <code>{`${inRepo ?? f.file}:${f.line}`}</code>
                      <span className="qm-ai-assist-why">{f.frame}</span>
                    </span>
                    {inRepo ? (
                      <Button small onClick={() => onOpenFile(inRepo, f.line)} aria-label={`Open ${inRepo} at line ${f.line}`}>
                        Open at line {f.line}
                      </Button>
                    ) : (
                      <span className="qm-ai-assist-note">Outside this repository</span>
                    )}
                  </li>
                );
              })}
            </ol>
          </>
        )}
      </div>
    </Dialog>
  );
}
