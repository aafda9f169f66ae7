// The performance and repository-maintenance settings: low power and the measured network runs,
// a repository's object store, disk use, reflog, repacking, sparse checkout and fetches. Keys of
// the arguments are exactly the ones each command reads; records keep the native field names.
import { invoke } from '../ipc';

export interface LowPowerState {
  enabled: boolean;
}

export interface BandwidthSample {
  ts: number;
  repo_path: string;
  repo_name: string;
  op: string;
  bytes_received: number;
  bytes_sent: number;
  duration_ms: number;
  exit_code: number | null;
}

export interface BandwidthHistory {
  samples: BandwidthSample[];
  total_bytes_received: number;
  total_bytes_sent: number;
  total_ops: number;
  low_power_mode: boolean;
}

export interface LooseObjectSample {
  sha: string;
  bytes: number;
}

export interface OdbSummary {
  repo: string;
  loose_objects: number;
  loose_bytes: number;
  packed_objects: number;
  packed_bytes: number;
  pack_count: number;
  sample_loose: LooseObjectSample[];
}

export interface PackFile {
  name: string;
  bytes: number;
  objects: number | null;
}

export interface PackMmapStatus {
  repo: string;
  mmap_enabled: boolean;
  pack_count: number;
  total_bytes: number;
  packs: PackFile[];
}

export interface DiskUsageReport {
  path: string;
  total_bytes: number;
  total_files: number;
  git_dir_bytes: number;
  working_tree_bytes: number;
  top_dirs: { name: string; bytes: number; files: number }[];
  top_extensions: { ext: string; bytes: number; files: number }[];
  skipped_dirs: number;
}

export interface ReflogEntry {
  index: number;
  old_oid: string;
  new_oid: string;
  short_new_oid: string;
  message: string;
  committer_name: string;
  committer_email: string;
  timestamp: number;
}

export type GcCadence = 'daily' | 'weekly' | 'monthly';

export interface GcSchedule {
  enabled: boolean;
  cadence: GcCadence;
  hour: number;
  last_run_ts: number | null;
}

export interface RepackResult {
  repo: string;
  exit_code: number | null;
  stdout: string;
  stderr: string;
  duration_ms: number;
  size_before: number;
  size_after: number;
}

export interface SparseCheckoutReply {
  repo: string;
  enabled: boolean;
  patterns: string[];
}

export interface ShallowFetchPref {
  enabled: boolean;
  depth: number;
}

export interface GitRunResult {
  repo: string;
  args: string[];
  exit_code: number | null;
  stdout: string;
  stderr: string;
  duration_ms: number;
}

export const advancedApi = {
  lowPowerGet: () => invoke<LowPowerState>('low_power_get'),
  lowPowerSet: (enabled: boolean) => invoke<LowPowerState>('low_power_set', { enabled }),
  bandwidthSnapshot: () => invoke<BandwidthHistory>('bandwidth_snapshot'),
  bandwidthReset: () => invoke<null>('bandwidth_reset'),
  odbSummary: (repo: string) => invoke<OdbSummary>('odb_summary', { repo }),
  packStatus: (repo: string) => invoke<PackMmapStatus>('pack_mmap_status', { repo }),
  diskUsage: (repo: string) => invoke<DiskUsageReport>('disk_usage_analyze', { repo }),
  reflogRead: (repo: string, limit: number) => invoke<ReflogEntry[]>('reflog_read', { repo, limit }),
  gcScheduleGet: () => invoke<GcSchedule>('gc_schedule_get'),
  gcScheduleSet: (enabled: boolean, cadence: GcCadence, hour: number) =>
    invoke<GcSchedule>('gc_schedule_set', { enabled, cadence, hour }),
  repack: (repo: string, aggressive: boolean) => invoke<RepackResult>('repo_repack', { repo, aggressive }),
  sparseStatus: (repo: string) => invoke<SparseCheckoutReply>('sparse_checkout_status', { repo }),
  sparseEnable: (repo: string, coneMode: boolean) => invoke<SparseCheckoutReply>('sparse_checkout_enable', { repo, coneMode }),
  sparseSetPatterns: (repo: string, patterns: string[]) =>
    invoke<SparseCheckoutReply>('sparse_checkout_set_patterns', { repo, patterns }),
  sparseDisable: (repo: string) => invoke<SparseCheckoutReply>('sparse_checkout_disable', { repo }),
  shallowFetchGet: () => invoke<ShallowFetchPref>('shallow_fetch_get'),
  shallowFetchSet: (enabled: boolean, depth: number) => invoke<ShallowFetchPref>('shallow_fetch_set', { enabled, depth }),
  shallowFetchRun: (repo: string, remote: string | null) => invoke<GitRunResult>('shallow_fetch_run', { repo, remote }),
  incrementalFetch: (repo: string, remote: string | null, refspecFilter: string | null) =>
    invoke<GitRunResult>('incremental_fetch', { repo, remote, refspecFilter }),
};

export interface VaultState {
  locked: boolean;
  idle_minutes: number;
  last_activity_ms: number;
}

export interface IdleLockReply {
  idle_lock_minutes: number;
  vault_state: VaultState;
}

export interface TwoFaDestructiveReply {
  repo: string;
  two_fa_destructive: boolean;
}

export const securitySettingsApi = {
  idleLockGet: () => invoke<IdleLockReply>('idle_lock_get'),
  idleLockSet: (minutes: number) => invoke<IdleLockReply>('idle_lock_set', { minutes }),
  twoFaGet: (repo: string) => invoke<TwoFaDestructiveReply>('two_fa_destructive_get', { repo }),
  twoFaSet: (repo: string, enabled: boolean) => invoke<TwoFaDestructiveReply>('two_fa_destructive_set', { repo, enabled }),
  webauthnChallenge: () => invoke<boolean>('webauthn_challenge'),
  yubikeyChallenge: () => invoke<boolean>('yubikey_challenge'),
};

export interface ScaFinding {
  source: string;
  package: string;
  version: string | null;
  vuln_id: string;
  severity: string;
  title: string;
}

export const scanImportApi = {
  parseReport: (path: string) => invoke<ScaFinding[]>('sca_parse_report', { path }),
};

export interface RepoProxySettings {
  repo: string;
  http_proxy: string | null;
  https_proxy: string | null;
}

export interface RepoSshCommand {
  repo: string;
  ssh_command: string | null;
  key_path: string | null;
}

export interface SubmoduleUrlReport {
  repo: string;
  total: number;
  warnings: { path: string; url: string; severity: string; reason: string }[];
}

export const repoNetworkApi = {
  proxyGet: (repo: string) => invoke<RepoProxySettings>('repo_proxy_get', { repo }),
  proxySet: (repo: string, httpProxy: string | null, httpsProxy: string | null) =>
    invoke<RepoProxySettings>('repo_proxy_set', { repo, httpProxy, httpsProxy }),
  sshGet: (repo: string) => invoke<RepoSshCommand>('repo_ssh_command_get', { repo }),
  sshSet: (repo: string, keyPath: string | null) => invoke<RepoSshCommand>('repo_ssh_command_set', { repo, keyPath }),
  submodulesValidate: (repo: string) => invoke<SubmoduleUrlReport>('submodule_url_validate', { repo }),
};

export interface RestoreDrillReport {
  destination: string;
  restored_to: string;
  files_restored: number;
  bytes_restored: number;
  elapsed_ms: number;
}

export const restoreDrillApi = {
  run: (destination: string, restoreTo: string, maxFiles: number) =>
    invoke<RestoreDrillReport>('backup_restore_drill', { destination, restoreTo, maxFiles }),
};

export type ComplianceCategory = 'pii' | 'pci' | 'hipaa' | 'gdpr';

export interface ComplianceFindings {
  category: string;
  findings: { file: string; line: number; kind: string; category: string; snippet: string }[];
  files_scanned: number;
  elapsed_ms: number;
}

export const complianceApi = {
  scan: (category: Exclude<ComplianceCategory, 'pii'>, repo: string) =>
    invoke<ComplianceFindings>(
      ({ gdpr: 'compliance_scan_gdpr', hipaa: 'compliance_scan_hipaa', pci: 'compliance_scan_pci' } as const)[category],
      { repo },
    ),
  reportCsv: (category: ComplianceCategory, repo: string) => invoke<string>('compliance_report_csv', { category, repo }),
  reportPdf: (category: ComplianceCategory, repo: string, outPath: string) =>
    invoke<string>('compliance_report_pdf', { category, repo, outPath }),
};
