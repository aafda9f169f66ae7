// The sections of the Toolbox view, in the order of its tabs. A new tool adds its section here.
import type { ComponentType } from 'react';
import AutomationSection from './AutomationSection';
import CodeSection from './CodeSection';
import ConnectionsSection from './ConnectionsSection';
import InfraSection from './InfraSection';
import LearningSection from './LearningSection';
import RegistriesSection from './RegistriesSection';
import ReleaseSection from './ReleaseSection';
import TrackersSection from './TrackersSection';

export interface ToolboxSection {
  id: string;
  label: string;
  Component: ComponentType;
}

export const toolboxSections: ToolboxSection[] = [
  { id: 'automation', label: 'Automation', Component: AutomationSection },
  { id: 'connections', label: 'Connections', Component: ConnectionsSection },
  { id: 'registries', label: 'Registries', Component: RegistriesSection },
  { id: 'code', label: 'Code', Component: CodeSection },
  { id: 'release', label: 'Release', Component: ReleaseSection },
  { id: 'infra', label: 'Infra', Component: InfraSection },
  { id: 'learning', label: 'Learning', Component: LearningSection },
  { id: 'trackers', label: 'Trackers', Component: TrackersSection },
];

export type ToolboxSectionId = string;
