// An installed add-on as the registry lists it, for the Add-ons view's tests: enabled, compatible,
// installed once, with the manifest and whatever else a test sets.
import type { AddonRegistryEntry, AddonRegistryList } from '../api/addons';

export function registryEntry(
  manifest: AddonRegistryEntry['manifest'],
  over: Partial<AddonRegistryEntry> = {},
): AddonRegistryEntry {
  return {
    id: manifest.id,
    manifest,
    manifestPath: '/x/addon.toml',
    state: 'enabled',
    enabled: true,
    approvedCapabilities: [],
    compatibility: { compatible: true, hostApiVersion: '1.0.0', currentPlatform: 'linux', reason: null },
    failure: null,
    installedAt: '2026-12-01T10:00:00.000Z',
    updatedAt: '2026-12-01T10:00:00.000Z',
    rollbackAvailable: false,
    ...over,
  };
}

export const registryList = (addons: AddonRegistryEntry[]): AddonRegistryList => ({
  hostApiVersion: '1.0.0',
  currentPlatform: 'linux',
  addons,
});
