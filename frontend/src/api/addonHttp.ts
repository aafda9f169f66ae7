// The HTTP workbench of an add-on command that declares an HTTP source: its environments (plain
// variables and the names of secrets whose values only the OS keyring holds), storing and
// removing a secret's value, and sending one named request of a request source through the host,
// which runs the command with a summary of the exchange.
import { invoke } from '../ipc';
import type { AddonCommandOutput } from './addons';

export type { AddonCommandOutput, FieldValue, NamedValue } from './addons';

export interface HttpTarget {
  addonId: string;
  commandId: string;
}

export interface HttpEnvironmentInput {
  name: string;
  variables: Record<string, string>;
  secretNames: string[];
}

export interface HttpEnvironmentSummary {
  name: string;
  variables: Record<string, string>;
  secrets: { name: string; configured: boolean }[];
}

export const httpApi = {
  environments: (t: HttpTarget) => invoke<HttpEnvironmentSummary[]>('addon_http_environment_list', { ...t }),
  saveEnvironment: (t: HttpTarget, input: HttpEnvironmentInput) =>
    invoke<HttpEnvironmentSummary>('addon_http_environment_save', { ...t, input }),
  deleteEnvironment: (t: HttpTarget, environmentName: string) =>
    invoke<null>('addon_http_environment_delete', { ...t, environmentName }),
  setSecret: (t: HttpTarget, environmentName: string, secretName: string, value: string) =>
    invoke<null>('addon_http_secret_set', { ...t, environmentName, secretName, value }),
  removeSecret: (t: HttpTarget, environmentName: string, secretName: string) =>
    invoke<null>('addon_http_secret_remove', { ...t, environmentName, secretName }),
  execute: (t: HttpTarget, bundle: string, requestName: string, environmentName: string) =>
    invoke<AddonCommandOutput>('addon_http_execute', {
      ...t,
      arguments: [{ name: 'bundle', value: { type: 'text', value: bundle } }],
      repositoryPath: null,
      run: { requestName, environmentName },
    }),
};
