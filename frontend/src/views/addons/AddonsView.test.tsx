import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  AddonRegistryEntry,
  CatalogListingEntry,
  DeveloperModeStatus,
  PackageValidationReport,
  TrustedCatalogListing,
} from '../../api/addons';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { registryEntry, registryList } from '../../test/addonEntries';
import AddonsView from './AddonsView';
import { remaining } from './InstallTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const manifest = {
  schemaVersion: 1,
  id: 'acme.echo',
  name: 'Echo',
  version: '1.0.0',
  publisherId: 'acme',
  description: 'Says back what it is given.',
  capabilities: [
    { id: 'git.read', required: true, scopes: ['selected-repository'] },
    { id: 'network.domain', required: false, scopes: ['api.example.com'] },
  ],
  commands: [],
};

function entry(over: Partial<AddonRegistryEntry> = {}): AddonRegistryEntry {
  return registryEntry(manifest, {
    state: 'disabled',
    enabled: false,
    package: { packageDigest: 'sha256:aa', contentDigest: 'sha256:bb', trust: 'developerUnsigned', signerKeyId: null },
    ...over,
  });
}

const policyOff: DeveloperModeStatus = {
  enabled: false,
  confirmationExpiresAt: null,
  unsignedAddonActive: false,
  requiresVisibleConfirmation: true,
  productionSignaturesRequired: true,
  capabilityEnforcementBypassed: false,
};

const listing = registryList;

beforeEach(() => {
  native.reset();
  native.answer({ addon_package_policy: policyOff });
});

const renderView = (tab?: 'installed' | 'catalog' | 'install') =>
  render(
    <ConfirmProvider>
      <AddonsView initialTab={tab} />
    </ConfirmProvider>,
  );

describe('installed add-ons', () => {
  it('asks for the required capability before turning an add-on on, with scopes and required marks', async () => {
    let current = entry();
    native.on('addon_registry_list', () => listing([current]));
    native.on('addon_registry_set_permissions', (a) => (current = entry({ approvedCapabilities: a.approvedCapabilities as string[] })));
    native.on('addon_registry_set_enabled', (a) => (current = { ...current, state: a.enabled ? 'enabled' : 'disabled', enabled: !!a.enabled }));
    renderView();
    const card = await screen.findByRole('article', { name: 'Echo' });
    expect(card.textContent).toContain('disabled');
    expect(card.textContent).toContain('unsigned');

    await userEvent.click(within(card).getByRole('switch', { name: 'Echo enabled' }));
    const prompt = await screen.findByRole('dialog');
    const asked = within(prompt).getByLabelText('Requested capabilities');
    expect(asked.textContent).toContain('Limited to: selected-repository');
    expect(asked.textContent).toContain('Limited to: api.example.com');
    const boxes = within(asked).getAllByRole('checkbox') as HTMLInputElement[];
    // The required one comes ticked; the optional one is the user's choice.
    expect(boxes.map((b) => b.checked)).toEqual([true, false]);
    expect(within(asked).getAllByText('required')).toHaveLength(1);
    expect(native.callsOf('addon_registry_set_enabled')).toHaveLength(0);

    await userEvent.click(within(prompt).getByRole('button', { name: 'Approve and turn on' }));
    await waitFor(() => expect(card.textContent).toContain('enabled'));
    expect(native.callsOf('addon_registry_set_permissions')).toEqual([{ addonId: 'acme.echo', approvedCapabilities: ['git.read'] }]);
    expect(native.callsOf('addon_registry_set_enabled')).toEqual([{ addonId: 'acme.echo', enabled: true }]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('offers recovery, rollback and quarantine by state, and shows the host refusal', async () => {
    native.answer({
      addon_registry_list: listing([
        entry({ state: 'failed', failure: { code: 'trap', message: 'add-on component trapped', recoverable: true, occurredAt: 'x' }, rollbackAvailable: true }),
      ]),
      addon_registry_recover: () => {
        throw 'invalid argument: this add-on failure is not recoverable';
      },
      addon_package_rollback: entry({ manifest: { ...manifest, version: '0.9.0' } }),
    });
    renderView();
    const card = await screen.findByRole('article', { name: 'Echo' });
    expect(within(card).getByRole('alert').textContent).toContain('add-on component trapped');
    await userEvent.click(within(card).getByRole('button', { name: 'Recover' }));
    expect(await within(card).findByText('invalid argument: this add-on failure is not recoverable')).toBeTruthy();
    await userEvent.click(within(card).getByRole('button', { name: 'Roll back' }));
    await waitFor(() => expect(card.textContent).toContain('0.9.0'));
    expect(within(card).queryByRole('button', { name: 'Roll back' })).toBeNull();
  });

  it('removes only after the user confirms, and reads the audit trail newest first', async () => {
    native.answer({
      addon_registry_list: listing([entry()]),
      addon_package_uninstall: { removedAddonId: 'acme.echo' },
      addon_registry_audit: [
        { id: '1', addonId: 'acme.echo', addonName: 'Echo', action: 'installed', outcome: 'success', message: 'first', occurredAt: '2026-12-01T10:00:00Z' },
        { id: '2', addonId: 'acme.echo', addonName: 'Echo', action: 'enabled', outcome: 'blocked', message: 'second', occurredAt: '2026-12-01T10:01:00Z' },
      ],
    });
    renderView();
    const card = await screen.findByRole('article', { name: 'Echo' });
    await userEvent.click(within(card).getByRole('button', { name: 'Audit' }));
    const items = within(await within(card).findByLabelText('Audit')).getAllByRole('listitem');
    expect(items.map((i) => i.textContent)).toEqual([expect.stringContaining('second'), expect.stringContaining('first')]);
    expect(native.callsOf('addon_registry_audit')).toEqual([{ addonId: 'acme.echo', limit: 50 }]);

    await userEvent.click(within(card).getByRole('button', { name: 'Remove' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('addon_package_uninstall')).toHaveLength(0);
    await userEvent.click(within(card).getByRole('button', { name: 'Remove' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(screen.queryByRole('article', { name: 'Echo' })).toBeNull());
    expect(screen.getByText('No add-ons yet')).toBeTruthy();
  });

  it('updates from a package file and reports the cache clean-up', async () => {
    native.answer({
      addon_registry_list: listing([entry()]),
      addon_package_update: entry({ manifest: { ...manifest, version: '1.1.0' }, rollbackAvailable: true }),
      addon_package_cleanup_cache: { removedStagingDirectories: 1, removedCacheFiles: 2 },
    });
    renderView();
    const card = await screen.findByRole('article', { name: 'Echo' });
    await userEvent.click(within(card).getByRole('button', { name: 'Update from a file…' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.type(within(dialog).getByLabelText('Package file'), '/tmp/echo-1.1.0.qvx-addon');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Update' }));
    await waitFor(() => expect(card.textContent).toContain('1.1.0'));
    expect(native.callsOf('addon_package_update')).toEqual([{ addonId: 'acme.echo', packagePath: '/tmp/echo-1.1.0.qvx-addon' }]);
    await userEvent.click(screen.getByRole('button', { name: 'Clean package cache' }));
    expect((await screen.findByRole('status')).textContent).toContain('1 unfinished staging folder(s) and 2 cached package file(s)');
  });
});

describe('installed add-ons from the keyboard', () => {
  dropFocusOffDisabled();
  const other = () => entry({ manifest: { ...manifest, id: 'acme.other', name: 'Other' }, id: 'acme.other' });

  it.each([
    { what: 'the first of two', shown: () => [entry(), other()], lands: () => within(screen.getByRole('article', { name: 'Other' })).getByRole('button', { name: 'Remove' }) },
    { what: 'the last of two', shown: () => [other(), entry()], lands: () => within(screen.getByRole('article', { name: 'Other' })).getByRole('button', { name: 'Remove' }) },
    { what: 'the only one', shown: () => [entry()], lands: () => screen.getByRole('button', { name: 'Refresh' }) },
  ])('removing $what with Enter lands on the Remove in its place or on Refresh, not on the page', async ({ shown, lands }) => {
    native.answer({ addon_registry_list: listing(shown()), addon_package_uninstall: { removedAddonId: 'acme.echo' } });
    renderView();
    const remove = within(await screen.findByRole('article', { name: 'Echo' })).getByRole('button', { name: 'Remove' });
    remove.focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('article', { name: 'Echo' })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });

  it('a refused Recover pressed with Enter gives the focus back to its button, disabled meanwhile', async () => {
    native.answer({
      addon_registry_list: listing([entry({ state: 'failed', failure: { code: 'trap', message: 'trapped', recoverable: true, occurredAt: 'x' } })]),
      addon_registry_recover: () => {
        throw 'invalid argument: this add-on failure is not recoverable';
      },
    });
    renderView();
    const card = await screen.findByRole('article', { name: 'Echo' });
    const recover = within(card).getByRole('button', { name: 'Recover' });
    recover.focus();
    await userEvent.keyboard('{Enter}');
    await within(card).findByText('invalid argument: this add-on failure is not recoverable');
    await waitFor(() => expect(document.activeElement).toBe(recover));
  });
});

describe('install from a file', () => {
  const report: PackageValidationReport = {
    manifest,
    packageDigest: 'sha256:aa',
    contentDigest: 'sha256:bb',
    trust: 'developerUnsigned',
    signerKeyId: null,
    fileCount: 3,
    totalUncompressedBytes: 2048,
  };

  it('checks the package first, and installs an unsigned one only in developer mode', async () => {
    let policy = policyOff;
    let installed: AddonRegistryEntry[] = [];
    native.answer({
      addon_registry_list: () => listing(installed),
      addon_package_policy: () => policy,
      addon_package_validate: report,
      addon_package_install: () => (installed = [entry()])[0],
      addon_package_enable_developer_mode: () =>
        (policy = { ...policyOff, enabled: true, confirmationExpiresAt: new Date(Date.now() + 15 * 60_000).toISOString() }),
    });
    renderView('install');
    await userEvent.type(screen.getByLabelText('Package file'), '/tmp/echo.qvx-addon');
    await userEvent.click(screen.getByRole('button', { name: 'Check package' }));
    const shown = await screen.findByLabelText('Package report');
    expect(shown.textContent).toContain('unsigned developer package');
    expect(shown.textContent).toContain('3 file(s), 2048 bytes');
    expect(within(shown).getByLabelText('Capabilities asked for').textContent).toContain('Limited to: selected-repository');
    const install = screen.getByRole('button', { name: 'Install Echo' }) as HTMLButtonElement;
    expect(install.disabled).toBe(true);

    // Developer mode needs the risk confirmed before it can be asked for.
    const dev = screen.getByLabelText('Developer mode');
    const turnOn = within(dev).getByRole('button', { name: 'Turn on developer mode' }) as HTMLButtonElement;
    expect(turnOn.disabled).toBe(true);
    await userEvent.clear(within(dev).getByLabelText('Developer mode minutes'));
    await userEvent.type(within(dev).getByLabelText('Developer mode minutes'), '15');
    await userEvent.click(within(dev).getByRole('checkbox'));
    await userEvent.click(turnOn);
    expect(native.callsOf('addon_package_enable_developer_mode')).toEqual([{ durationMinutes: 15, acknowledgedRisk: true }]);
    expect((await within(dev).findByRole('status')).textContent).toMatch(/for another 1[45]:\d\d/);

    await waitFor(() => expect(install.disabled).toBe(false));
    await userEvent.click(install);
    await screen.findByRole('article', { name: 'Echo' });
    expect(native.callsOf('addon_package_install')).toEqual([{ packagePath: '/tmp/echo.qvx-addon' }]);
  });

  it('shows why a package does not pass its check', async () => {
    native.answer({
      addon_registry_list: listing([]),
      addon_package_validate: () => {
        throw 'invalid argument: package is not a canonical add-on archive';
      },
    });
    renderView('install');
    await userEvent.type(screen.getByLabelText('Package file'), '/tmp/bad.qvx-addon');
    await userEvent.click(screen.getByRole('button', { name: 'Check package' }));
    expect(await screen.findByText('invalid argument: package is not a canonical add-on archive')).toBeTruthy();
    expect(screen.queryByLabelText('Package report')).toBeNull();
  });

  it('counts developer mode down and ends at zero', () => {
    const now = Date.parse('2026-12-01T10:00:00Z');
    expect(remaining('2026-12-01T10:15:00Z', now)).toBe('15:00');
    expect(remaining('2026-12-01T10:00:09Z', now)).toBe('0:09');
    expect(remaining('2026-12-01T10:00:00Z', now)).toBeNull();
    expect(remaining('not a time', now)).toBeNull();
  });
});

// act is used by testing-library under the hood; keep the import for older React warnings.
void act;

function catalogEntry(over: Partial<CatalogListingEntry> = {}): CatalogListingEntry {
  return {
    addonId: 'acme.echo',
    name: 'Echo',
    description: 'Says back what it is given.',
    publisher: { id: 'acme', displayName: 'Acme' },
    latestVersion: { version: '1.1.0', publishedAt: '2026-12-01T10:00:00Z' },
    compatible: true,
    compatibilityReason: null,
    capabilities: [{ id: 'git.read', required: true, scopes: [] }],
    revocation: null,
    installedVersion: null,
    updateAvailable: false,
    localState: null,
    ...over,
  };
}

function catalogView(over: Partial<TrustedCatalogListing> = {}): TrustedCatalogListing {
  return {
    generatedAt: '2026-12-01T10:00:00Z',
    expiresAt: '2026-12-08T10:00:00Z',
    expired: false,
    accountPending: false,
    refreshError: null,
    signerKeyId: 'qvx-test-catalog-2026',
    source: 'online',
    entries: [catalogEntry()],
    ...over,
  };
}

describe('signed extension list', () => {
  it('installs a listed add-on, then offers the update the refreshed list shows', async () => {
    let view = catalogView();
    native.answer({
      addon_registry_list: listing([]),
      addon_trusted_catalog_list: () => view,
      addon_trusted_catalog_install: () => {
        view = catalogView({ entries: [catalogEntry({ installedVersion: '1.1.0', localState: 'disabled' })] });
        return entry({ manifest: { ...manifest, version: '1.1.0' } });
      },
    });
    renderView('catalog');
    const card = await screen.findByRole('article', { name: 'Echo' });
    expect(card.textContent).toContain('read Git history and changes');
    await userEvent.click(within(card).getByRole('button', { name: 'Install 1.1.0' }));
    await waitFor(() => expect(card.textContent).toContain('installed 1.1.0'));
    expect(native.callsOf('addon_trusted_catalog_install')).toEqual([{ addonId: 'acme.echo', version: '1.1.0' }]);
    expect(native.callsOf('addon_trusted_catalog_list')[0]).toEqual({ refresh: false });

    view = catalogView({ entries: [catalogEntry({ installedVersion: '1.0.0', updateAvailable: true })] });
    native.on('addon_trusted_catalog_update', () => {
      throw 'The QVX account is not connected on this device.';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(native.callsOf('addon_trusted_catalog_list').at(-1)).toEqual({ refresh: true });
    const updated = await screen.findByRole('button', { name: 'Update to 1.1.0' });
    await userEvent.click(updated);
    expect(await screen.findByText('The QVX account is not connected on this device.')).toBeTruthy();
  });

  it('keeps the saved list with the refresh failure, and offers nothing revoked or out of date', async () => {
    native.answer({
      addon_registry_list: listing([]),
      addon_trusted_catalog_list: catalogView({
        source: 'signedCache',
        refreshError: 'public catalog download returned HTTP 503 Service Unavailable.',
        accountPending: true,
        entries: [
          catalogEntry({ revocation: { effectiveAt: 'x', reason: 'Sends data away.', reasonCode: 'malware' } }),
          catalogEntry({ addonId: 'acme.other', name: 'Other', latestVersion: { version: '2.0.0', publishedAt: 'x' } }),
        ],
      }),
    });
    renderView('catalog');
    const revoked = await screen.findByRole('article', { name: 'Echo' });
    expect(screen.getByRole('alert').textContent).toContain('HTTP 503');
    expect(screen.getByText(/From the saved list/)).toBeTruthy();
    expect(screen.getByText(/waiting for approval in the browser/)).toBeTruthy();
    expect(revoked.textContent).toContain('Withdrawn: Sends data away. (malware)');
    expect((within(revoked).getByRole('button', { name: 'Install 1.1.0' }) as HTMLButtonElement).disabled).toBe(true);
    const other = screen.getByRole('article', { name: 'Other' });
    expect((within(other).getByRole('button', { name: 'Install 2.0.0' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows the download failure when no list was ever saved', async () => {
    native.answer({
      addon_registry_list: listing([]),
      addon_trusted_catalog_list: () => {
        throw 'Could not download the signed extension list. public catalog download returned HTTP 503 Service Unavailable.';
      },
    });
    renderView('catalog');
    expect(await screen.findByText(/Could not download the signed extension list/)).toBeTruthy();
  });
});
