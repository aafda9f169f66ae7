// The sections of Settings → Integrations, in the order of their tabs. A new family of team
// services adds its section here.
import type { ComponentType } from 'react';
import ChatSection from './ChatSection';
import TrackersSection from './TrackersSection';

export interface IntegrationSection {
  id: string;
  label: string;
  Component: ComponentType;
}

export const integrationSections: IntegrationSection[] = [
  { id: 'chat', label: 'Chat', Component: ChatSection },
  { id: 'trackers', label: 'Issue trackers', Component: TrackersSection },
];
