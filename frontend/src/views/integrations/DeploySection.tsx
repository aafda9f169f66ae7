// Settings → Integrations → Deploy: which project of which hosting service belongs to a
// repository, and that project's recent deployments. The service's token is typed for each
// listing and kept nowhere.
import { useState } from 'react';
import { providersApi, type Deployment, type DeployState } from '../../api/integrationProviders';
import { api } from '../../api/commands';
import { Badge, Button, ErrorText, Field, SecretInput, Spinner, type BadgeTone } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { ProviderSelect } from './ProviderSwitches';
import { RepoField, useRepoChoice } from './RepoField';
import { FormOutcome } from './shared';
import { useOnChange } from '../../lib/useOnChange';

const stateTone: Record<DeployState, BadgeTone> = {
  queued: 'info',
  building: 'warn',
  ready: 'ok',
  error: 'danger',
  canceled: 'neutral',
  unknown: 'neutral',
};

export default function DeploySection() {
  const providers = useAsync(() => providersApi.deployProviders(), []);
  const settings = useAsync(() => providersApi.settings(), []);
  const [repo, setRepo] = useRepoChoice();
  const [provider, setProvider] = useState('vercel');
  const bound = settings.data?.deploy_bindings[repo]?.[provider] ?? '';
  const [locator, setLocator] = useState(bound);
  const [branch, setBranch] = useState('');
  const [token, setToken] = useState('');
  const [list, setList] = useState<Deployment[] | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const bind = useAction();
  const load = useAction();

  // The stored binding fills the locator when it, the repository or the service changes.
  useOnChange(JSON.stringify([bound, repo, provider]), () => setLocator(bound));

  return (
    <div className="settings-section" aria-labelledby="integrations-deploy-title">
      <h2 id="integrations-deploy-title" className="settings-h2">
        Deploy status
      </h2>
      <p className="settings-muted">Bind a repository to its project on a hosting service and list its recent deployments.</p>
      <ErrorText error={providers.error ?? settings.error} />
      {!providers.data && !providers.error && <Spinner label="Reading the deploy services" />}
      {providers.data && (
        <form
          className="settings-form settings-card"
          aria-label="Deploy binding"
          onSubmit={(e) => {
            e.preventDefault();
            setNote(null);
            void bind.run(async () => {
              settings.set(await providersApi.deployBind(repo, provider, locator));
              setNote(locator.trim() === '' ? 'Removed the binding.' : 'Bound this repository.');
            });
          }}
        >
          <RepoField value={repo} onChange={setRepo} />
          <ProviderSelect label="Service" providers={providers.data} value={provider} onChange={setProvider} />
          <Field label="Project" hint={locatorHint(provider)}>
            <input className="qm-input" value={locator} onChange={(e) => setLocator(e.target.value)} spellCheck={false} />
          </Field>
          <div className="settings-row">
            <Button type="submit" busy={bind.busy} disabled={repo.trim() === ''}>
              {locator.trim() === '' && bound !== '' ? 'Remove binding' : 'Bind'}
            </Button>
            {bound !== '' && <Badge tone="ok">bound to {bound}</Badge>}
          </div>
          <FormOutcome error={bind.error} note={note} />
        </form>
      )}
      {providers.data && (
        <form
          className="settings-form settings-card"
          aria-label="List deployments"
          onSubmit={(e) => {
            e.preventDefault();
            setList(null);
            void load.run(async () =>
              setList(await providersApi.deployList(provider, locator, branch.trim() === '' ? null : branch.trim(), token)),
            );
          }}
        >
          <h3 className="settings-h3">Deployments</h3>
          <Field label="Branch" hint="Optional: only this branch's deployments.">
            <input className="qm-input" value={branch} onChange={(e) => setBranch(e.target.value)} spellCheck={false} />
          </Field>
          <Field label="Access token" hint="Sent with this listing only; not stored.">
            <SecretInput value={token} onChange={setToken} />
          </Field>
          <div className="settings-row">
            <Button type="submit" variant="primary" busy={load.busy} disabled={locator.trim() === ''}>
              List deployments
            </Button>
            {load.busy && <Spinner small label="Asking the service" />}
          </div>
          <ErrorText error={load.error} />
          {list && list.length === 0 && <p className="settings-muted">No deployments.</p>}
          {list && list.length > 0 && (
            <ul className="settings-list int-deploys" aria-label="Deployments">
              {list.map((d, i) => (
                <li key={i} className="settings-row int-deploy">
                  <Badge tone={stateTone[d.state]}>{d.state}</Badge>
                  <span>{d.branch ?? d.project}</span>
                  {d.commit && <code>{d.commit.slice(0, 8)}</code>}
                  {d.created_at && <span className="settings-muted">{d.created_at}</span>}
                  {d.url && (
                    <Button variant="ghost" onClick={() => void load.run(() => api.openUrl(d.url!))}>
                      Open
                    </Button>
                  )}
                  {d.inspector_url && (
                    <Button variant="ghost" onClick={() => void load.run(() => api.openUrl(d.inspector_url!))}>
                      Details
                    </Button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </form>
      )}
    </div>
  );
}

function locatorHint(provider: string): string {
  switch (provider) {
    case 'cloudflare_pages':
      return 'account_id/project_name';
    case 'cloud_deploy_hooks':
      return 'aws, gcp or azure / region / pipeline id';
    case 'fly':
      return 'The app name.';
    case 'netlify':
      return 'The site id.';
    case 'render':
      return 'The service id.';
    default:
      return 'The project id.';
  }
}
