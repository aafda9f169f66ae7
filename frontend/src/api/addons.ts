// The add-on host's commands and records: the registry (list, approvals, on and off, recovery,
// quarantine, removal, audit), packages (check, install, update, roll back, cache), developer
// mode and the signed extension list (listing, install and update through the account).
import { invoke } from '../ipc';

export type AddonState = 'enabled' | 'disabled' | 'blocked' | 'failed' | 'quarantined';
export type PackageTrust = 'developerUnsigned' | 'signed';

export interface CapabilityRequest {
  id: string;
  required: boolean;
  scopes: string[];
}

export interface CommandContribution {
  id: string;
  title: string;
  [key: string]: unknown;
}

/** An input of a user-interface contribution: its value goes to the command under `id`. */
export interface UiField {
  id: string;
  label: string;
  kind: 'text' | 'multiline' | 'checkbox' | 'select';
  required: boolean;
  options: { value: string; label: string }[];
}

export interface UiContribution {
  id: string;
  kind: string;
  title: string;
  placement: string;
  commandId?: string | null;
  requiredCapabilities: string[];
  fields: UiField[];
}

export interface AddonManifest {
  schemaVersion: number;
  id: string;
  name: string;
  version: string;
  publisherId: string;
  description: string;
  capabilities: CapabilityRequest[];
  commands: CommandContribution[];
  uiContributions?: UiContribution[];
  [key: string]: unknown;
}

export interface AddonRegistryEntry {
  id: string;
  manifest: AddonManifest;
  manifestPath: string;
  state: AddonState;
  enabled: boolean;
  approvedCapabilities: string[];
  compatibility: { compatible: boolean; hostApiVersion: string; currentPlatform: string; reason: string | null };
  failure: { code: string; message: string; recoverable: boolean; occurredAt: string } | null;
  package?: { packageDigest: string; contentDigest: string; trust: PackageTrust; signerKeyId: string | null } | null;
  installedAt: string;
  updatedAt: string;
  blockReason?: string | null;
  rollbackAvailable: boolean;
}

export interface AddonRegistryList {
  hostApiVersion: string;
  currentPlatform: string;
  addons: AddonRegistryEntry[];
}

export interface AddonAuditEntry {
  id: string;
  addonId: string;
  addonName: string;
  action: string;
  outcome: string;
  message: string;
  occurredAt: string;
}

export interface PackageValidationReport {
  manifest: AddonManifest;
  packageDigest: string;
  contentDigest: string;
  trust: PackageTrust;
  signerKeyId: string | null;
  fileCount: number;
  totalUncompressedBytes: number;
}

export interface DeveloperModeStatus {
  enabled: boolean;
  confirmationExpiresAt: string | null;
  unsignedAddonActive: boolean;
  requiresVisibleConfirmation: boolean;
  productionSignaturesRequired: boolean;
  capabilityEnforcementBypassed: boolean;
}

export interface PackageCacheCleanupResult {
  removedStagingDirectories: number;
  removedCacheFiles: number;
}

export interface CatalogListingRevocation {
  effectiveAt: string;
  reason: string;
  reasonCode: string;
}

export interface CatalogListingEntry {
  addonId: string;
  name: string;
  description: string;
  publisher: { id: string; displayName: string };
  latestVersion: { version: string; publishedAt: string; [key: string]: unknown };
  compatible: boolean;
  compatibilityReason: string | null;
  capabilities: CapabilityRequest[];
  revocation: CatalogListingRevocation | null;
  installedVersion: string | null;
  updateAvailable: boolean;
  localState: AddonState | null;
  [key: string]: unknown;
}

export interface TrustedCatalogListing {
  generatedAt: string;
  expiresAt: string;
  expired: boolean;
  accountPending: boolean;
  refreshError: string | null;
  signerKeyId: string;
  source: 'online' | 'signedCache';
  entries: CatalogListingEntry[];
}

/** A finding an add-on command points at: a line of a file in a repository it read. */
export interface SourceLocation {
  repository: string;
  path: string;
  line: number;
  column: number;
  severity: 'info' | 'warning' | 'error';
  label: string;
  explanation: string;
}

export type FieldValue =
  | { type: 'text'; value: string }
  | { type: 'integer'; value: number }
  | { type: 'decimal'; value: number | null }
  | { type: 'boolean'; value: boolean }
  | { type: 'locations'; value: SourceLocation[] }
  | { type: 'empty' };

export interface NamedValue {
  name: string;
  value: FieldValue;
}

export interface AddonCommandOutput {
  values: NamedValue[];
  message: string | null;
}

export interface NavigationTarget {
  repositoryPath: string;
  filePath: string;
}

export const addonsApi = {
  list: () => invoke<AddonRegistryList>('addon_registry_list'),
  audit: (addonId: string | null, limit: number) => invoke<AddonAuditEntry[]>('addon_registry_audit', { addonId, limit }),
  importManifest: (manifestPath: string) => invoke<AddonRegistryEntry>('addon_registry_import_manifest', { manifestPath }),
  setPermissions: (addonId: string, approvedCapabilities: string[]) =>
    invoke<AddonRegistryEntry>('addon_registry_set_permissions', { addonId, approvedCapabilities }),
  setEnabled: (addonId: string, enabled: boolean) => invoke<AddonRegistryEntry>('addon_registry_set_enabled', { addonId, enabled }),
  recover: (addonId: string) => invoke<AddonRegistryEntry>('addon_registry_recover', { addonId }),
  quarantine: (addonId: string) => invoke<AddonRegistryEntry>('addon_package_quarantine', { addonId }),
  uninstall: (addonId: string) => invoke<{ removedAddonId: string }>('addon_package_uninstall', { addonId }),
  validate: (packagePath: string) => invoke<PackageValidationReport>('addon_package_validate', { packagePath }),
  install: (packagePath: string) => invoke<AddonRegistryEntry>('addon_package_install', { packagePath }),
  update: (addonId: string, packagePath: string) => invoke<AddonRegistryEntry>('addon_package_update', { addonId, packagePath }),
  rollback: (addonId: string) => invoke<AddonRegistryEntry>('addon_package_rollback', { addonId }),
  cleanupCache: () => invoke<PackageCacheCleanupResult>('addon_package_cleanup_cache'),
  policy: () => invoke<DeveloperModeStatus>('addon_package_policy'),
  catalog: (refresh: boolean) => invoke<TrustedCatalogListing>('addon_trusted_catalog_list', { refresh }),
  catalogInstall: (addonId: string, version: string) =>
    invoke<AddonRegistryEntry>('addon_trusted_catalog_install', { addonId, version }),
  catalogUpdate: (addonId: string, version: string) =>
    invoke<AddonRegistryEntry>('addon_trusted_catalog_update', { addonId, version }),
  enableDeveloperMode: (durationMinutes: number, acknowledgedRisk: boolean) =>
    invoke<DeveloperModeStatus>('addon_package_enable_developer_mode', { durationMinutes, acknowledgedRisk }),
  disableDeveloperMode: () => invoke<DeveloperModeStatus>('addon_package_disable_developer_mode'),
  invokeCommand: (addonId: string, commandId: string, args: NamedValue[], repositoryPath: string | null) =>
    invoke<AddonCommandOutput>('addon_registry_invoke_command', { addonId, commandId, arguments: args, repositoryPath }),
  resolveNavigation: (addonId: string, commandId: string, repositoryPath: string | null, location: SourceLocation) =>
    invoke<NavigationTarget>('addon_registry_resolve_navigation', { addonId, commandId, repositoryPath, location }),
  /** One package file chosen in the desktop's file dialog, or null. */
  pickPackage: async (title: string): Promise<string | null> => {
    const picked = await invoke<string | string[] | null>('plugin:dialog|open', {
      options: { multiple: false, title, filters: [{ name: 'Add-on packages', extensions: ['qvx-addon'] }] },
    });
    return Array.isArray(picked) ? (picked[0] ?? null) : picked;
  },
};
