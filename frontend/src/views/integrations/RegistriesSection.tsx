// Settings → Integrations → Registries: the packages a repository publishes, found in its files,
// and each one's latest version in its public registry beside the repository's own.
import { useState } from 'react';
import { providersApi, type DetectedPackage, type RegistryLatest } from '../../api/integrationProviders';
import { api } from '../../api/commands';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { RepoField, useRepoChoice } from './RepoField';

export default function RegistriesSection() {
  const [repo, setRepo] = useRepoChoice();
  const [packages, setPackages] = useState<DetectedPackage[] | null>(null);
  const detect = useAction();
  return (
    <div className="settings-section" aria-labelledby="integrations-registries-title">
      <h2 id="integrations-registries-title" className="settings-h2">
        Package registries
      </h2>
      <form
        className="settings-form settings-card"
        aria-label="Detect packages"
        onSubmit={(e) => {
          e.preventDefault();
          setPackages(null);
          void detect.run(async () => setPackages(await providersApi.registryDetect(repo)));
        }}
      >
        <RepoField value={repo} onChange={setRepo} />
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={detect.busy} disabled={repo.trim() === ''}>
            Detect packages
          </Button>
        </div>
        <ErrorText error={detect.error} />
      </form>
      {packages && packages.length === 0 && <p className="settings-muted">No package manifests in this repository.</p>}
      {packages && packages.length > 0 && (
        <ul className="settings-list" aria-label="Packages">
          {packages.map((p) => (
            <PackageRow key={`${p.ecosystem}:${p.name}`} pkg={p} repo={repo} />
          ))}
        </ul>
      )}
    </div>
  );
}

function PackageRow({ pkg, repo }: { pkg: DetectedPackage; repo: string }) {
  const [latest, setLatest] = useState<RegistryLatest | null>(null);
  const act = useAction();
  return (
    <li className="settings-card int-package" aria-label={`${pkg.ecosystem} ${pkg.name}`}>
      <div className="settings-row">
        <Badge tone="info">{pkg.ecosystem}</Badge>
        <strong>{pkg.name}</strong>
        <span className="settings-muted">{pkg.local_version ? `here ${pkg.local_version}` : 'no version here'}</span>
        <Button
          busy={act.busy}
          onClick={() => {
            setLatest(null);
            void act.run(async () => setLatest(await providersApi.registryLatest(pkg, repo)));
          }}
        >
          Check latest
        </Button>
        {act.busy && <Spinner small label="Asking the registry" />}
      </div>
      <ErrorText error={act.error} />
      {latest && (
        <div className="settings-row" role="status">
          {latest.published_version ? (
            <>
              <span>
                Latest {latest.published_version}
                {latest.published_at ? ` (${latest.published_at})` : ''}
              </span>
              {pkg.local_version &&
                (latest.matches_local ? <Badge tone="ok">matches</Badge> : <Badge tone="warn">no match</Badge>)}
            </>
          ) : (
            <span className="settings-muted">The registry has no published version of it.</span>
          )}
          {latest.web_url && (
            <Button variant="ghost" onClick={() => void act.run(() => api.openUrl(latest.web_url!))}>
              Registry page
            </Button>
          )}
        </div>
      )}
    </li>
  );
}
