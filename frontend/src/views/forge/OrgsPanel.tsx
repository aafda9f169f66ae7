// The organisations (GitLab: groups) a forge account belongs to, and the repositories of one of
// them, each cloneable through the usual clone form. The forge answers an expired token or a
// missing organisation with nothing, so an empty list says so rather than claiming there is none.
import { useState } from 'react';
import { api, forgeOrgsApi } from '../../api/commands';
import type { ForgeAccount, ForgeOrg, ForgeOrgRepo } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { useOptionalApp } from '../../state/app';
import { useOptionalRepos } from '../../state/repos';
import { CloneDialog } from '../repos/NewRepoDialogs';
import { placeRepos } from '../repos/newRepo';
import { providerLabel } from './forgeShared';
import './forge.css';

/** Where a clone goes and how it joins the repository list; plain defaults outside the app. */
function usePlacement() {
  const app = useOptionalApp();
  const repos = useOptionalRepos();
  const config = app?.config ?? null;
  const home = repos?.home ?? null;
  const place = async (path: string) => {
    const next = repos ? await placeRepos([path], config, repos) : await api.addPath(path);
    if (next) app?.setConfig(next);
  };
  return { defaultFolder: config?.roots[0] ?? home, home, place };
}

export function OrgsPanel({ account, onClose }: { account: ForgeAccount; onClose: () => void }) {
  const orgs = useAsync(() => forgeOrgsApi.orgs(account.id), [account.id]);
  const [open, setOpen] = useState<ForgeOrg | null>(null);
  const noun = account.provider === 'gitlab' ? 'groups' : 'organisations';
  const items = orgs.data ?? [];

  return (
    <section className="settings-card forge-orgs" aria-label={`Organisations of ${account.label}`}>
      <div className="forge-toolbar">
        <h3 className="settings-h3 forge-grow">
          {account.provider === 'gitlab' ? 'Groups' : 'Organisations'} of {account.label} ({providerLabel(account.provider)}, {account.host})
        </h3>
        <Button small onClick={() => void orgs.reload()} busy={orgs.loading}>
          Refresh
        </Button>
        <Button small onClick={onClose}>
          Close
        </Button>
      </div>
      {orgs.loading && !orgs.data && <Spinner label={`Asking ${account.host} for the ${noun}`} />}
      <ErrorText error={orgs.error ? `${orgs.error}${/token/i.test(orgs.error) ? ' Rotate the token of this account.' : ''}` : null} />
      {orgs.data && items.length === 0 && !orgs.error && (
        <EmptyState title={`No ${noun}`}>
          {account.host} lists none for this account. An expired token or one without access to {noun} also lists none.
        </EmptyState>
      )}
      {items.length > 0 && (
        <ul className="forge-list" aria-label={`${noun} of ${account.label}`}>
          {items.map((o) => (
            <li key={o.login} className="forge-item forge-row" aria-label={`Organisation ${o.login}`}>
              <span className="forge-grow">
                <span className="forge-strong">{o.display_name || o.login}</span> <span className="mono">{o.login}</span>
              </span>
              <Badge>{o.kind === 'group' ? 'group' : 'organisation'}</Badge>
              {o.repo_count !== null && (
                <span className="forge-muted">
                  {o.repo_count} {o.repo_count === 1 ? 'repository' : 'repositories'}
                </span>
              )}
              <Button
                small
                variant={open?.login === o.login ? 'primary' : 'default'}
                aria-expanded={open?.login === o.login}
                onClick={() => setOpen(open?.login === o.login ? null : o)}
                aria-label={`Repositories of ${o.login}`}
              >
                Repositories
              </Button>
            </li>
          ))}
        </ul>
      )}
      {open && <OrgRepos key={open.login} account={account} org={open} />}
    </section>
  );
}

function OrgRepos({ account, org }: { account: ForgeAccount; org: ForgeOrg }) {
  const repos = useAsync(() => forgeOrgsApi.orgRepos(account.id, org.login), [account.id, org.login]);
  const [cloning, setCloning] = useState<ForgeOrgRepo | null>(null);
  const [cloned, setCloned] = useState<{ path: string; error: string | null } | null>(null);
  const placement = usePlacement();
  const items = repos.data ?? [];

  const placeCloned = async (path: string) => {
    let error: string | null = null;
    try {
      await placement.place(path);
    } catch (e) {
      error = errorText(e);
    }
    setCloned({ path, error });
  };

  return (
    <div className="forge-card" aria-label={`Repositories of ${org.login}`}>
      <p className="forge-strong">Repositories of {org.display_name || org.login}</p>
      {repos.loading && !repos.data && <Spinner label={`Listing the repositories of ${org.login}`} />}
      <ErrorText error={repos.error} />
      {repos.data && items.length === 0 && !repos.error && (
        <EmptyState title="No repositories">{org.login} shows this account no repository.</EmptyState>
      )}
      {cloned && !cloned.error && (
        <p className="forge-muted" role="status">
          Cloned into {tildePath(cloned.path, placement.home)}; it is in the repository list.
        </p>
      )}
      {cloned?.error && <ErrorText error={`${tildePath(cloned.path, placement.home)} was cloned, but could not be added to the list: ${cloned.error}`} />}
      {items.length > 0 && (
        <ul className="forge-list" aria-label={`Repositories of ${org.login}`}>
          {items.map((r) => {
            const address = r.clone_url || r.ssh_url || '';
            return (
              <li key={r.full_name} className="forge-item forge-row" aria-label={`Repository ${r.full_name}`}>
                <span className="forge-grow">
                  <span className="forge-strong mono">{r.full_name}</span>
                  {r.description && <span className="forge-muted"> · {r.description}</span>}
                  {r.updated_at && <span className="forge-muted"> · {r.updated_at.slice(0, 10)}</span>}
                </span>
                {r.private && <Badge tone="warn">private</Badge>}
                {r.fork && <Badge>fork</Badge>}
                {r.archived && <Badge tone="danger">archived</Badge>}
                <span className="forge-muted" title="Stars and forks">
                  ★ {r.stars} · forks {r.forks}
                </span>
                {address ? (
                  <Button small onClick={() => setCloning(r)} aria-label={`Clone ${r.full_name}`}>
                    Clone…
                  </Button>
                ) : (
                  <span className="forge-muted">no clone address</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {cloning && (
        <CloneDialog
          defaultFolder={placement.defaultFolder}
          home={placement.home}
          initialUrl={cloning.clone_url || cloning.ssh_url || ''}
          onClose={() => setCloning(null)}
          onCreated={placeCloned}
        />
      )}
    </div>
  );
}
