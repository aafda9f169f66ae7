// The provider families of the team integrations: deploy status, secret checks through the secret
// managers' own tools, package-registry versions, note exports and observability links, and the
// switches, locators and bindings kept in the integration settings.
import { invoke } from '../ipc';

export type ProviderKind = 'deploy' | 'knowledge' | 'observability' | 'secrets';

export interface ProviderDescriptor {
  id: string;
  display: string;
  kind: ProviderKind;
  enabled: boolean;
  /** Secrets: the tool runs; knowledge and observability: its setting is there; null: no such check. */
  installed: boolean | null;
  configured_locator: string | null;
}

export interface IntegrationSettings {
  knowledge_enabled: Record<string, boolean>;
  secrets_provider_locators: Record<string, string>;
  observability_enabled: Record<string, boolean>;
  deploy_bindings: Record<string, Record<string, string>>;
  registry_cache: Record<string, Record<string, string>>;
}

export type DeployState = 'queued' | 'building' | 'ready' | 'error' | 'canceled' | 'unknown';

export interface Deployment {
  provider: string;
  project: string;
  branch: string | null;
  commit: string | null;
  state: DeployState;
  url: string | null;
  inspector_url: string | null;
  created_at: string | null;
}

export interface DetectedPackage {
  ecosystem: string;
  name: string;
  local_version: string | null;
}

export interface RegistryLatest {
  ecosystem: string;
  name: string;
  published_version: string | null;
  published_at: string | null;
  web_url: string | null;
  matches_local: boolean;
}

export interface KnowledgeReceipt {
  destination: string;
  bytes: number;
  subject: string;
}

export interface ObservabilityLink {
  provider: string;
  subject: string;
  url: string;
  verified: boolean;
}

export const providersApi = {
  settings: () => invoke<IntegrationSettings>('integration_settings_load'),

  deployProviders: () => invoke<ProviderDescriptor[]>('integration_deploy_providers'),
  deployBind: (repoPath: string, providerId: string, projectLocator: string) =>
    invoke<IntegrationSettings>('integration_deploy_bind', {
      req: { repo_path: repoPath, provider_id: providerId, project_locator: projectLocator },
    }),
  /** The token goes with this one call and is kept nowhere. */
  deployList: (providerId: string, projectLocator: string, branch: string | null, token: string) =>
    invoke<Deployment[]>('integration_deploy_list', {
      req: { provider_id: providerId, project_locator: projectLocator, branch, token },
    }),

  secretsProviders: () => invoke<ProviderDescriptor[]>('integration_secrets_providers'),
  secretsSetLocator: (providerId: string, locator: string) =>
    invoke<IntegrationSettings>('integration_secrets_set_locator', { providerId, locator }),
  secretsPull: (providerId: string, locator: string) =>
    invoke<{ resolved: boolean }>('integration_secrets_pull', { providerId, locator }),

  registryDetect: (repoPath: string) => invoke<DetectedPackage[]>('integration_registry_detect', { repoPath }),
  registryLatest: (pkg: DetectedPackage, repoPath: string | null) =>
    invoke<RegistryLatest>('integration_registry_latest', {
      req: { ecosystem: pkg.ecosystem, name: pkg.name, local_version: pkg.local_version, repo_path: repoPath },
    }),

  knowledgeProviders: () => invoke<ProviderDescriptor[]>('integration_knowledge_providers'),
  knowledgeSetEnabled: (providerId: string, enabled: boolean) =>
    invoke<IntegrationSettings>('integration_knowledge_set_enabled', { providerId, enabled }),
  knowledgeExport: (providerId: string, repoPath: string, title: string, bodyMd: string) =>
    invoke<KnowledgeReceipt>('integration_knowledge_export', {
      req: { provider_id: providerId, repo_path: repoPath, title, body_md: bodyMd },
    }),

  observabilityProviders: () => invoke<ProviderDescriptor[]>('integration_observability_providers'),
  observabilitySetEnabled: (providerId: string, enabled: boolean) =>
    invoke<IntegrationSettings>('integration_observability_set_enabled', { providerId, enabled }),
  observabilityLink: (providerId: string, repoRemote: string, subject: string) =>
    invoke<ObservabilityLink>('integration_observability_link', {
      req: { provider_id: providerId, repo_remote: repoRemote, subject },
    }),
};
