// A repository whose folder went away while it was shown (moved, deleted, or no longer a Git
// repository): which folder it was, and the two ways on. Taking it off the list forgets a
// folder added on its own and searches the folders again (a repository found under one of them
// is gone from that search); giving its new place, typed or chosen, lists the repository there
// and opens it.
import { useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import { Button, ErrorText } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { expandHome } from '../../lib/repoList';
import { useAction } from '../../lib/useAction';
import { useOptionalApp } from '../../state/app';
import { useOptionalRepos } from '../../state/repos';
import { placeRepos } from '../repos/newRepo';

/** Whether a status read failed because no repository is at the path any more. */
export function repoIsGone(error: string | null): boolean {
  return !!error && /^repo not found at\b/.test(error);
}

const samePlace = (a: string, b: string) => a.replace(/\/+$/, '') === b.replace(/\/+$/, '');

export function RepoGone({ repoPath, onClosed }: { repoPath: string; onClosed?: () => void }) {
  const app = useOptionalApp();
  const repos = useOptionalRepos();
  const home = repos?.home ?? null;
  const action = useAction();
  const [text, setText] = useState('');
  const config = app?.config ?? null;
  const addedAlone = config?.extra_paths.some((p) => samePlace(p, repoPath)) ?? false;
  const shown = tildePath(repoPath, home);

  /** Forgets the old place where it was added on its own; the list is searched again after. */
  const forgetOld = async () => {
    if (addedAlone) app?.setConfig(await api.removePath(repoPath));
    else await repos?.rediscover();
  };

  const remove = () =>
    void action.run(async () => {
      await forgetOld();
      if (app) app.navigate({ view: 'repos' });
      else onClosed?.();
    });

  const moveTo = async (picked: string) => {
    const to = expandHome(picked, home);
    if (!to) throw 'Give the new place as a full folder path, starting with "/" or "~".';
    if (samePlace(to, repoPath)) throw `That is where ${shown} was. Give the folder it was moved to.`;
    try {
      await api.repoStatus(to);
    } catch (e) {
      throw `${tildePath(to, home)} is no Git repository: ${errorText(e)}`;
    }
    await forgetOld();
    if (repos && app) {
      const next = await placeRepos([to], app.config, repos);
      if (next) app.setConfig(next);
    } else {
      await api.addPath(to);
    }
    app?.navigate({ view: 'repo', path: to });
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void action.run(() => moveTo(text));
  };
  const choose = () =>
    void action.run(async () => {
      const picked = await api.pickFolder(`The new place of ${shown}`);
      if (picked) await moveTo(picked);
    });

  return (
    <div className="qm-repo-gone" role="alert" aria-label="Repository folder gone">
      <p className="qm-repo-gone-title">
        The folder <span className="qm-repo-gone-path">{shown}</span> is gone: it was moved or deleted, or is no longer a Git repository.
      </p>
      <p className="qm-muted">Take it off the list, or give the folder it now lives in. Refresh reads it again if it came back.</p>
      <div className="qm-repo-gone-actions">
        <Button onClick={remove} busy={action.busy} disabled={action.busy}>
          Remove from the list
        </Button>
      </div>
      {app && (
        <form className="qm-repo-gone-actions" onSubmit={submit} aria-label="Open it at its new place">
          <input
            className="qm-input qm-repo-gone-input"
            aria-label="Its new place"
            placeholder="~/code/its-new-folder"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <Button type="submit" variant="primary" disabled={action.busy || !text.trim()}>
            Open it there
          </Button>
          <Button onClick={choose} disabled={action.busy}>
            Choose…
          </Button>
        </form>
      )}
      <ErrorText error={action.error} />
    </div>
  );
}
