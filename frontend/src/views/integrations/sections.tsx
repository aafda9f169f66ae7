// The sections of Settings → Integrations, in the order of their tabs. A new family of team
// services adds its section here.
import type { ComponentType } from 'react';
import ChatSection from './ChatSection';
import DeploySection from './DeploySection';
import KnowledgeSection from './KnowledgeSection';
import ObservabilitySection from './ObservabilitySection';
import RegistriesSection from './RegistriesSection';
import SecretsSection from './SecretsSection';
import TrackersSection from './TrackersSection';

export interface IntegrationSection {
  id: string;
  label: string;
  Component: ComponentType;
}

export const integrationSections: IntegrationSection[] = [
  { id: 'chat', label: 'Chat', Component: ChatSection },
  { id: 'trackers', label: 'Issue trackers', Component: TrackersSection },
  { id: 'deploy', label: 'Deploy', Component: DeploySection },
  { id: 'secrets', label: 'Secrets', Component: SecretsSection },
  { id: 'registries', label: 'Registries', Component: RegistriesSection },
  { id: 'knowledge', label: 'Knowledge', Component: KnowledgeSection },
  { id: 'observability', label: 'Observability', Component: ObservabilitySection },
];
