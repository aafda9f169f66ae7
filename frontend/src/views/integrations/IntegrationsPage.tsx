// Settings → Integrations: the team services the workbench talks to, one tab per family (the list
// is in ./sections). `part` names the tab to show first ("integrations/trackers").
import { useEffect, useState } from 'react';
import { TabPanel, Tabs } from '../../components/ui';
import { integrationSections } from './sections';
import './integrations.css';

export default function IntegrationsPage({ part }: { part?: string }) {
  const known = (id?: string) => integrationSections.some((s) => s.id === id);
  const [active, setActive] = useState(known(part) ? part! : integrationSections[0].id);
  useEffect(() => {
    if (known(part)) setActive(part!);
  }, [part]);
  const current = integrationSections.find((s) => s.id === active) ?? integrationSections[0];
  const Section = current.Component;
  return (
    <div className="settings-section int-page">
      <Tabs
        tabs={integrationSections.map((s) => ({ id: s.id, label: s.label }))}
        active={current.id}
        onChange={setActive}
        label="Integrations"
        idPrefix="integrations"
      />
      <TabPanel idPrefix="integrations" id={current.id}>
        <Section />
      </TabPanel>
    </div>
  );
}
