// The add-on database workbench: an add-on's connection profiles (passwords only in the
// operating-system vault), bounded read-only queries and their plans, CSV exports, and the
// schema inspection an add-on command analyses.
import { invoke } from '../ipc';
import type { AddonCommandOutput } from './addons';

export type DatabaseDriver = 'postgresql' | 'mysql' | 'sqlite';
export type DatabaseQueryMode = 'query' | 'explain';

export interface DatabaseProfileInput {
  name: string;
  driver: DatabaseDriver;
  host?: string | null;
  port?: number | null;
  database?: string | null;
  username?: string | null;
  sqlitePath?: string | null;
  tls: boolean;
}

export interface DatabaseProfileSummary {
  name: string;
  driver: DatabaseDriver;
  host: string | null;
  port: number | null;
  database: string | null;
  username: string | null;
  sqlitePath: string | null;
  tls: boolean;
  passwordConfigured: boolean;
}

export interface DatabaseRunRequest {
  profileName: string;
  sql: string;
  mode: DatabaseQueryMode;
  rowLimit: number;
}

export interface DatabaseQueryResult {
  mode: DatabaseQueryMode;
  columns: string[];
  columnTypes: string[];
  rows: string[][];
  rowCount: number;
  truncated: boolean;
  bytes: number;
  elapsedMs: number;
}

export interface DatabaseExportResult {
  rows: number;
  bytes: number;
}

export interface SchemaColumn {
  name: string;
  dataType: string;
  nullable: boolean;
  defaultValue: string | null;
}

export interface SchemaTable {
  schema: string;
  name: string;
  objectType: string;
  columns: SchemaColumn[];
  indexes: { name: string; definition: string; unique: boolean }[];
  foreignKeys: { name: string; columns: string[]; referencedTable: string; referencedColumns: string[] }[];
}

export interface DatabaseInspection {
  schema: { profileName: string; driver: DatabaseDriver; tables: SchemaTable[] };
  analysis: AddonCommandOutput;
}

/** The add-on and the command of it on whose behalf the workbench acts. */
export interface WorkbenchTarget {
  addonId: string;
  commandId: string;
}

const who = (t: WorkbenchTarget) => ({ addonId: t.addonId, commandId: t.commandId });

export const databaseApi = {
  profiles: (t: WorkbenchTarget) => invoke<DatabaseProfileSummary[]>('addon_database_profile_list', who(t)),
  saveProfile: (t: WorkbenchTarget, input: DatabaseProfileInput) =>
    invoke<DatabaseProfileSummary>('addon_database_profile_save', { ...who(t), input }),
  deleteProfile: (t: WorkbenchTarget, profileName: string) =>
    invoke<null>('addon_database_profile_delete', { ...who(t), profileName }),
  setPassword: (t: WorkbenchTarget, profileName: string, password: string) =>
    invoke<null>('addon_database_password_set', { ...who(t), profileName, password }),
  removePassword: (t: WorkbenchTarget, profileName: string) =>
    invoke<null>('addon_database_password_remove', { ...who(t), profileName }),
  query: (t: WorkbenchTarget, repositoryPath: string | null, run: DatabaseRunRequest) =>
    invoke<DatabaseQueryResult>('addon_database_query', { ...who(t), repositoryPath, run }),
  exportCsv: (t: WorkbenchTarget, repositoryPath: string | null, run: DatabaseRunRequest, destinationPath: string) =>
    invoke<DatabaseExportResult>('addon_database_export', { ...who(t), repositoryPath, request: { run, destinationPath } }),
  inspect: (t: WorkbenchTarget, repositoryPath: string | null, profileName: string) =>
    invoke<DatabaseInspection>('addon_database_inspect', { ...who(t), arguments: [], repositoryPath, profileName }),
};
