// Renaming local branches across repositories by replacing a text in their names. The plan is
// shown first; only the plan that was previewed, unchanged, can be carried out, and each
// repository's outcome is listed (one refusal never stops the others).
import { useState, type FormEvent } from 'react';
import { repoListToolsApi } from '../../api/commands';
import type { BranchRenameRow } from '../../api/types';
import { Badge, Button, Dialog, ErrorText } from '../../components/ui';
import { errorText, plural, tildePath } from '../../lib/format';
import { RepoPicker, pickedPaths, usePicked, type PickRepo } from './RepoPicker';

interface Plan {
  key: string;
  rows: BranchRenameRow[];
  applied: boolean;
}

export function BranchRenameDialog({
  repos,
  home,
  onRenamed,
  onClose,
}: {
  repos: PickRepo[];
  home: string | null;
  /** Called with the repositories whose branches were renamed. */
  onRenamed: (paths: string[]) => void;
  onClose: () => void;
}) {
  const [picked, setPicked] = usePicked(repos);
  const [pattern, setPattern] = useState('');
  const [replacement, setReplacement] = useState('');
  const [busy, setBusy] = useState<'preview' | 'apply' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [plan, setPlan] = useState<Plan | null>(null);
  const paths = pickedPaths(repos, picked);
  const key = JSON.stringify([paths, pattern, replacement]);
  const current = plan !== null && plan.key === key;
  const planned = plan?.rows.filter((r) => r.ok && r.from !== '') ?? [];

  const preview = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!pattern || paths.length === 0 || busy) return;
    setBusy('preview');
    setError(null);
    try {
      setPlan({ key, rows: await repoListToolsApi.branchRenamePreview(paths, pattern, replacement), applied: false });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(null);
    }
  };

  const apply = async () => {
    if (!current || busy) return;
    setBusy('apply');
    setError(null);
    try {
      const rows = await repoListToolsApi.branchRenameApply(paths, pattern, replacement);
      setPlan({ key, rows, applied: true });
      onRenamed([...new Set(rows.filter((r) => r.ok).map((r) => r.repo_path))]);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(null);
    }
  };

  return (
    <Dialog
      title="Rename branches across repositories"
      wide
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Close</Button>
          <Button
            variant="primary"
            onClick={() => void apply()}
            busy={busy === 'apply'}
            disabled={!current || plan.applied || planned.length === 0 || busy !== null}
            title={current ? undefined : 'Preview the renames first'}
          >
            Rename {plural(current ? planned.length : 0, 'branch', 'branches')}
          </Button>
        </>
      }
    >
      <form className="repos-rename-form" onSubmit={preview} aria-label="Rename">
        <label>
          Replace
          <input className="qm-input" value={pattern} onChange={(e) => setPattern(e.target.value)} aria-label="Text to replace" placeholder="feature/" data-autofocus />
        </label>
        <label>
          with
          <input className="qm-input" value={replacement} onChange={(e) => setReplacement(e.target.value)} aria-label="Replacement" placeholder="feat/" />
        </label>
        <Button type="submit" busy={busy === 'preview'} disabled={!pattern || paths.length === 0 || busy !== null}>
          Preview
        </Button>
      </form>
      <RepoPicker repos={repos} picked={picked} onChange={setPicked} label="In" disabled={busy !== null} />
      <ErrorText error={error} />
      {plan && !current && <p className="repos-muted">The text or the repositories changed: preview again.</p>}
      {plan && current && (
        <section aria-label={plan.applied ? 'Outcome' : 'Planned renames'}>
          {plan.rows.length === 0 ? (
            <p className="repos-muted">No branch name contains “{pattern}”.</p>
          ) : (
            <table className="repos-rename-table">
              <thead>
                <tr>
                  <th>Repository</th>
                  <th>Branch</th>
                  <th>New name</th>
                  <th>{plan.applied ? 'Outcome' : ''}</th>
                </tr>
              </thead>
              <tbody>
                {plan.rows.map((r, i) => (
                  <tr key={`${r.repo_path}\n${r.from}\n${i}`}>
                    <td title={r.repo_path}>{tildePath(r.repo_path, home)}</td>
                    <td><code>{r.from}</code></td>
                    <td><code>{r.to}</code></td>
                    <td>
                      {r.ok ? (
                        plan.applied && <Badge tone="ok">renamed</Badge>
                      ) : (
                        <span className="qm-error">{r.message}</span>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}
    </Dialog>
  );
}
