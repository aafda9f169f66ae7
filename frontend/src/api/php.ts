// The PHP panel of the IDE: a repository's Composer and Laravel state, its PHP tool runs and
// Artisan commands. Keys of the arguments are exactly the ones each command reads; records keep
// the native field names.
import { invoke } from '../ipc';
import type { IdeDiagnostic } from './ide';

export interface PhpSourceLocation {
  rel_path: string;
  line: number | null;
  column: number | null;
  symbol: string | null;
}

export interface ComposerNamespace {
  namespace: string;
  paths: string[];
  dev: boolean;
  package_name: string | null;
  composer_section: 'autoload' | 'autoload-dev';
}

export interface ComposerScript {
  name: string;
  commands: string[];
}

export interface ComposerAutoload {
  psr_4: ComposerNamespace[];
  psr_0: ComposerNamespace[];
  classmap: string[];
  files: string[];
  exclude_from_classmap: string[];
}

export interface ComposerProject {
  detected: boolean;
  root_rel_path: string | null;
  composer_json_rel_path: string | null;
  composer_lock_rel_path: string | null;
  vendor_dir_rel_path: string | null;
  installed: boolean;
  package_name: string | null;
  project_type: string | null;
  description: string | null;
  license: unknown;
  php_constraint: string | null;
  laravel_constraint: string | null;
  require: Record<string, string>;
  require_dev: Record<string, string>;
  scripts: Record<string, string | string[]>;
  script_entries: ComposerScript[];
  autoload: ComposerAutoload;
  autoload_dev: ComposerAutoload;
  warnings: string[];
}

export type PhpToolId = 'phpstan' | 'psalm' | 'pint' | 'php_cs_fixer' | 'phpunit' | 'pest';

export interface PhpToolDescriptor {
  id: 'php' | 'composer' | 'artisan' | PhpToolId;
  label: string;
  kind: 'runtime' | 'package_manager' | 'framework' | 'static_analysis' | 'formatter' | 'test_runner';
  available: boolean;
  version: string | null;
  command: string[];
  display_command: string;
  source: 'PATH' | 'vendor_bin' | 'config' | 'composer.json' | 'artisan';
  package_name: string | null;
  config_rel_path: string | null;
  cwd_rel_path: string | null;
  requires_trust: boolean;
  notes: string[];
}

export interface PhpToolchain {
  php: (PhpToolDescriptor & { binary_path: string | null; ini_path: string | null; extensions: string[] }) | null;
  composer: (PhpToolDescriptor & { global_config_path: string | null; cache_dir_path: string | null }) | null;
  artisan: (PhpToolDescriptor & { artisan_rel_path: string | null }) | null;
  phpstan: (PhpToolDescriptor & { baseline_rel_path: string | null; level: string | null; default_args: string[] }) | null;
  psalm: (PhpToolDescriptor & { baseline_rel_path: string | null; level: string | null; default_args: string[] }) | null;
  pint: (PhpToolDescriptor & { dry_run_args: string[]; fix_args: string[] }) | null;
  php_cs_fixer: (PhpToolDescriptor & { dry_run_args: string[]; fix_args: string[] }) | null;
  phpunit: (PhpToolDescriptor & { test_paths: string[]; default_args: string[] }) | null;
  pest: (PhpToolDescriptor & { test_paths: string[]; default_args: string[] }) | null;
  tools: PhpToolDescriptor[];
}

export interface LaravelRoute {
  methods: string[];
  uri: string;
  name: string | null;
  action: string;
  controller: string | null;
  controller_method: string | null;
  middleware: string[];
  domain: string | null;
  source: PhpSourceLocation | null;
}

export interface LaravelControllerAction {
  name: string;
  route_names: string[];
  route_uris: string[];
  source: PhpSourceLocation | null;
}

export interface LaravelController {
  name: string;
  fqcn: string | null;
  rel_path: string;
  namespace: string | null;
  actions: LaravelControllerAction[];
}

export interface LaravelModel {
  name: string;
  fqcn: string | null;
  rel_path: string;
  namespace: string | null;
  table: string | null;
  fillable: string[];
  guarded: string[];
  casts: string[];
  relations: { name: string; kind: string; related_model: string | null; source: PhpSourceLocation | null }[];
}

export interface LaravelMigration {
  rel_path: string;
  class_name: string | null;
  timestamp: string | null;
  table: string | null;
  creates_table: boolean;
  operations: string[];
  source: PhpSourceLocation | null;
}

export interface BladeTemplate {
  rel_path: string;
  name: string;
  extends: string | null;
  sections: string[];
  stacks: string[];
  includes: string[];
  components: string[];
  yields: string[];
  line_count: number;
}

export interface ArtisanParameter {
  name: string;
  description: string | null;
  required: boolean;
  default_value: string | null;
  is_array: boolean;
}

export interface ArtisanCommand {
  name: string;
  signature: string | null;
  description: string | null;
  class_name: string | null;
  fqcn: string | null;
  rel_path: string | null;
  hidden: boolean;
  arguments: ArtisanParameter[];
  options: ArtisanParameter[];
  source: PhpSourceLocation | null;
}

export interface LaravelProject {
  detected: boolean;
  version: string | null;
  app_name: string | null;
  environment: string | null;
  base_path_rel_path: string | null;
  artisan_rel_path: string | null;
  route_files: string[];
  routes: LaravelRoute[];
  controllers: LaravelController[];
  models: LaravelModel[];
  migrations: LaravelMigration[];
  blade_templates: BladeTemplate[];
  artisan_commands: ArtisanCommand[];
  notes: string[];
  truncated: boolean;
}

export interface PhpLaravelState {
  repo_path: string;
  checked_at: string | null;
  trusted: boolean;
  composer: ComposerProject;
  toolchain: PhpToolchain;
  psr4_namespaces: ComposerNamespace[];
  laravel: LaravelProject;
  notes: string[];
  truncated: boolean;
}

export interface PhpToolRun {
  repo_path: string;
  tool_id: PhpToolId | 'artisan';
  rel_path: string | null;
  artisan_command: string | null;
  args: string[];
  command: string[];
  display_command: string;
  cwd_rel_path: string | null;
  stdout: string;
  stderr: string;
  exit_code: number | null;
  timed_out: boolean;
  duration_ms: number;
  stdout_truncated: boolean;
  stderr_truncated: boolean;
  diagnostics: IdeDiagnostic[];
  notes: string[];
}

export const phpApi = {
  state: (repoPath: string) => invoke<PhpLaravelState>('ide_php_laravel_state', { repoPath }),
  runTool: (repoPath: string, toolId: PhpToolId, relPath: string | null, timeoutSecs?: number) =>
    invoke<PhpToolRun>('ide_php_laravel_run_tool', { repoPath, toolId, relPath, timeoutSecs: timeoutSecs ?? null }),
  artisan: (repoPath: string, command: string, args: string[], timeoutSecs?: number) =>
    invoke<PhpToolRun>('ide_php_laravel_artisan', { repoPath, command, args, timeoutSecs: timeoutSecs ?? null }),
};
