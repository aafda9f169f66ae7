// The developer toolbox: small independent tools beside the repository views, one section each
// (the list is in ./sections).
import { useState } from 'react';
import { TabPanel, Tabs } from '../../components/ui';
import { toolboxSections, type ToolboxSectionId } from './sections';
import './toolbox.css';

export default function ToolboxView({ initialSection }: { initialSection?: ToolboxSectionId }) {
  const [section, setSection] = useState<ToolboxSectionId>(initialSection ?? toolboxSections[0].id);
  const current = toolboxSections.find((s) => s.id === section) ?? toolboxSections[0];
  const Section = current.Component;
  return (
    <section className="toolbox-view" aria-labelledby="toolbox-title">
      <header className="toolbox-header">
        <h1 id="toolbox-title" className="view-title">
          Toolbox
        </h1>
      </header>
      <Tabs
        tabs={toolboxSections.map((s) => ({ id: s.id, label: s.label }))}
        active={current.id}
        onChange={(id) => setSection(id as ToolboxSectionId)}
        label="Toolbox sections"
        idPrefix="toolbox"
      />
      <TabPanel idPrefix="toolbox" id={current.id}>
        <div className="toolbox-body">
          <Section />
        </div>
      </TabPanel>
    </section>
  );
}
