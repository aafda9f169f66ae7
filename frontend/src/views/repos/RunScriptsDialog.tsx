// The task commands a repository's own files define (package scripts, Make targets, Just
// recipes and the like). This program runs none of them itself: each command line is shown to
// copy, and the terminal opens in the repository's folder to run it there.
import { useState } from 'react';
import { api } from '../../api/commands';
import { Button, Dialog, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import './multiClone.css';

export function RunScriptsDialog({ path, name, onClose }: { path: string; name: string; onClose: () => void }) {
  const scripts = useAsync(() => api.runScriptsDetect(path), [path]);
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const copy = (command: string) => {
    setNote(null);
    api
      .copyText(command)
      .then(() => setNote({ ok: true, text: `Copied: ${command}` }))
      .catch((e) => setNote({ ok: false, text: `${errorText(e)} Select the command and copy it by hand.` }));
  };
  const terminal = () => {
    setNote(null);
    api.openInShell(path).catch((e) => setNote({ ok: false, text: `${errorText(e)} Open a terminal in ${path} yourself.` }));
  };
  const list = scripts.data ?? [];
  return (
    <Dialog
      title={`Scripts in ${name}`}
      wide
      onClose={onClose}
      footer={
        <>
          <Button onClick={terminal} title="Run a copied command there">
            Open terminal
          </Button>
          <Button variant="primary" onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      {scripts.loading && !scripts.data && <Spinner label="Looking for scripts" />}
      {scripts.error && <ErrorText error={`${scripts.error} Check that the folder ${path} can be read.`} />}
      {scripts.data && list.length === 0 && (
        <EmptyState title="No scripts found">
          <p>Scripts come from package.json, composer.json, Cargo.toml, a Makefile, a Justfile or pyproject.toml at the top of the repository.</p>
        </EmptyState>
      )}
      {list.length > 0 && (
        <>
          <p className="repos-muted">Copy a command and run it in a terminal opened in the repository.</p>
          <ul className="repos-scripts" aria-label="Scripts">
            {list.map((s) => (
              <li key={s.label} className="repos-script" aria-label={s.label}>
                <span className="repos-script-main">
                  <span className="repos-script-label">{s.label}</span>
                  <code className="repos-script-command">{s.command}</code>
                  <span className="repos-muted">from {s.source}</span>
                </span>
                <Button small onClick={() => copy(s.command)} aria-label={`Copy ${s.label}`}>
                  Copy
                </Button>
              </li>
            ))}
          </ul>
        </>
      )}
      {note && (
        <p className={note.ok ? 'repos-muted' : 'qm-error'} role={note.ok ? 'status' : 'alert'}>
          {note.text}
        </p>
      )}
    </Dialog>
  );
}
