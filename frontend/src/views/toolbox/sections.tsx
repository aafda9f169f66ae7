// The sections of the Toolbox view, in the order of its tabs. A new tool adds its section here.
import type { ComponentType } from 'react';
import AutomationSection from './AutomationSection';
import ConnectionsSection from './ConnectionsSection';
import RegistriesSection from './RegistriesSection';

export interface ToolboxSection {
  id: string;
  label: string;
  Component: ComponentType;
}

export const toolboxSections: ToolboxSection[] = [
  { id: 'automation', label: 'Automation', Component: AutomationSection },
  { id: 'connections', label: 'Connections', Component: ConnectionsSection },
  { id: 'registries', label: 'Registries', Component: RegistriesSection },
];

export type ToolboxSectionId = string;
