// The maker's signed extension list: what it offers, what of it is installed and at which version,
// withdrawn add-ons with their reason, and installing or updating one (the package comes through
// the connected account). A refresh that fails keeps the list shown with the failure's text.
import { addonsApi } from '../../api/addons';
import type { AddonRegistryEntry, CatalogListingEntry } from '../../api/addons';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { capabilityText } from './capabilities';
import '../settings/settings.css';

export function CatalogTab({ onInstalled }: { onInstalled: (entry: AddonRegistryEntry) => void }) {
  const catalog = useAsync(() => addonsApi.catalog(false), []);
  const refresh = useAction();
  const view = catalog.data;
  return (
    <div className="addons-installed" aria-label="Signed extension list">
      <div className="settings-row">
        <span className="settings-muted">
          {view &&
            `${view.source === 'online' ? 'Downloaded now' : 'From the saved list'}, signed by ${view.signerKeyId}, valid until ${view.expiresAt}`}
        </span>
        <Button
          small
          variant="ghost"
          busy={refresh.busy || catalog.loading}
          onClick={() => void refresh.run(async () => catalog.set(await addonsApi.catalog(true)))}
        >
          Refresh
        </Button>
      </div>
      {!view && !catalog.error && <Spinner label="Reading the signed extension list" />}
      <ErrorText error={catalog.error ?? refresh.error} />
      {view?.refreshError && (
        <p className="addons-failure" role="alert">
          The list could not be refreshed: {view.refreshError}
        </p>
      )}
      {view?.expired && <p className="addons-failure">This list is out of date: nothing can be installed from it until it is refreshed.</p>}
      {view?.accountPending && (
        <p className="settings-muted">A sign-in to your account is waiting for approval in the browser; until then the public list is shown.</p>
      )}
      {view && view.entries.length === 0 && <EmptyState title="The signed extension list offers no add-ons." />}
      {view?.entries.map((e) => (
        <CatalogCard
          key={e.addonId}
          entry={e}
          expired={view.expired}
          onChanged={(installed) => {
            onInstalled(installed);
            void catalog.reload();
          }}
        />
      ))}
    </div>
  );
}

function CatalogCard({
  entry,
  expired,
  onChanged,
}: {
  entry: CatalogListingEntry;
  expired: boolean;
  onChanged: (entry: AddonRegistryEntry) => void;
}) {
  const action = useAction();
  const version = entry.latestVersion.version;
  const usable = !expired && !entry.revocation && entry.compatible;
  const change = (work: () => Promise<AddonRegistryEntry>) =>
    void action.run(async () => {
      onChanged(await work());
    });
  return (
    <article className="addons-card" aria-label={entry.name}>
      <header className="addons-card-head">
        <div>
          <strong>{entry.name}</strong> <span className="settings-muted">{version}</span>{' '}
          {entry.revocation && <Badge tone="danger">revoked</Badge>}
          {entry.installedVersion && <Badge tone="ok">installed {entry.installedVersion}</Badge>}
          {entry.updateAvailable && <Badge tone="warn">update</Badge>}
          <div className="settings-muted addons-id">
            {entry.addonId} · {entry.publisher.displayName}
          </div>
        </div>
      </header>
      <p className="addons-description">{entry.description}</p>
      {entry.revocation && (
        <p className="addons-failure">
          Withdrawn: {entry.revocation.reason} ({entry.revocation.reasonCode})
        </p>
      )}
      {!entry.compatible && entry.compatibilityReason && <p className="addons-failure">{entry.compatibilityReason}</p>}
      {entry.capabilities.length > 0 && (
        <div className="addons-approved settings-muted">Asks for: {entry.capabilities.map((c) => capabilityText(c.id)).join(', ')}</div>
      )}
      <div className="settings-row addons-actions">
        {!entry.installedVersion && (
          <Button small variant="primary" busy={action.busy} disabled={!usable} onClick={() => change(() => addonsApi.catalogInstall(entry.addonId, version))}>
            Install {version}
          </Button>
        )}
        {entry.installedVersion && entry.updateAvailable && (
          <Button small variant="primary" busy={action.busy} disabled={!usable} onClick={() => change(() => addonsApi.catalogUpdate(entry.addonId, version))}>
            Update to {version}
          </Button>
        )}
      </div>
      <ErrorText error={action.error} />
    </article>
  );
}
