// The fork pages of a list of clone addresses. The program forks nothing: each row names the
// forge and the page where the user makes the fork, to open in the browser or copy.
import { useState, type FormEvent } from 'react';
import { api, repoListToolsApi } from '../../api/commands';
import type { ForkPlanRow } from '../../api/types';
import { CopyButton } from '../../components/CopyButton';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';
import { addressLines } from './MultiCloneDialog';

export function ForkPlanDialog({ initialUrls = [], onClose }: { initialUrls?: string[]; onClose: () => void }) {
  const [text, setText] = useState(initialUrls.join('\n'));
  const [rows, setRows] = useState<ForkPlanRow[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const urls = addressLines(text);

  const plan = async (e: FormEvent) => {
    e.preventDefault();
    if (urls.length === 0 || busy) return;
    setBusy(true);
    setError(null);
    try {
      setRows(await repoListToolsApi.forkPlan(urls));
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const open = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => setOpenError(`${errorText(e)} Copy the address and open it yourself.`));
  };

  return (
    <Dialog title="Fork plan" wide unsaved={!rows && text.trim() !== initialUrls.join('\n').trim()} onClose={onClose} footer={<Button variant="primary" onClick={onClose}>Close</Button>}>
      <form onSubmit={plan} aria-label="Addresses" className="repos-fork-form">
        <textarea
          className="qm-input"
          rows={5}
          value={text}
          onChange={(e) => setText(e.target.value)}
          aria-label="Clone addresses, one per line"
          placeholder="https://forge.example/owner/repo.git"
          data-autofocus
        />
        <Button type="submit" busy={busy} disabled={urls.length === 0}>
          Show the fork pages
        </Button>
      </form>
      <p className="repos-muted">Nothing is forked here: open each page and fork there.</p>
      <ErrorText error={error} />
      {rows && rows.length > 0 && (
        <ul className="repos-scripts" aria-label="Fork pages">
          {rows.map((r, i) => (
            <li key={`${r.upstream}\n${i}`} className="repos-script" aria-label={r.upstream}>
              <span className="repos-script-main">
                <span className="repos-script-label">{r.upstream}</span>
                <code className="repos-script-command">{r.fork_url}</code>
                <span className="repos-muted">{r.provider === 'custom' ? 'unknown forge: the address itself' : r.provider}</span>
              </span>
              <Button small onClick={() => open(r.fork_url)} aria-label={`Open the fork page of ${r.upstream}`}>
                Open
              </Button>
              <CopyButton
                text={r.fork_url}
                name={`Copy the fork page of ${r.upstream}`}
                refusedText={(error) => `${error} Select the address and copy it by hand.`}
              />
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={openError} />
    </Dialog>
  );
}
