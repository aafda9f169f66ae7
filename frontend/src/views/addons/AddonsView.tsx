// The add-ons the host knows and how they got there: the installed ones (state, on and off, the
// capabilities the user approved, recovery, update, rollback, quarantine, removal, the audit
// trail), the signed extension list (install and update from it), installing a package file
// after reading what it is and what it asks for, developer mode for unsigned packages, and
// cleaning the package cache; running the commands add-ons offer; the database workbench; and the
// HTTP workbench of commands that send requests.
import { useState } from 'react';
import { addonsApi } from '../../api/addons';
import { TabPanel, Tabs } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { CatalogTab } from './CatalogTab';
import { DatabaseTab } from './DatabaseTab';
import { HttpTab } from './HttpTab';
import { InstallTab } from './InstallTab';
import { InstalledTab } from './InstalledTab';
import { RunTab } from './RunTab';
import './addons.css';

export type AddonsTab = 'installed' | 'catalog' | 'install' | 'run' | 'database' | 'http';

const tabs: { id: AddonsTab; label: string }[] = [
  { id: 'installed', label: 'Installed' },
  { id: 'catalog', label: 'Catalog' },
  { id: 'install', label: 'Install from a file' },
  { id: 'run', label: 'Run commands' },
  { id: 'database', label: 'Database' },
  { id: 'http', label: 'HTTP' },
];

export default function AddonsView({ initialTab = 'installed' }: { initialTab?: AddonsTab }) {
  const [tab, setTab] = useState<AddonsTab>(initialTab);
  const registry = useAsync(() => addonsApi.list(), []);
  const policy = useAsync(() => addonsApi.policy(), []);
  return (
    <section className="addons-view" aria-labelledby="addons-title">
      <header className="addons-header">
        <h1 id="addons-title" className="view-title">
          Add-ons
        </h1>
      </header>
      <Tabs tabs={tabs} active={tab} onChange={(id) => setTab(id as AddonsTab)} label="Add-on views" idPrefix="addons" />
      <TabPanel idPrefix="addons" id={tab}>
        <div className="addons-body">
          {tab === 'installed' && <InstalledTab registry={registry} />}
          {tab === 'run' && <RunTab registry={registry} />}
          {tab === 'database' && <DatabaseTab registry={registry} />}
          {tab === 'catalog' && <CatalogTab onInstalled={() => void registry.reload()} />}
          {tab === 'http' && <HttpTab registry={registry} />}
          {tab === 'install' && (
            <InstallTab
              policy={policy}
              onInstalled={() => {
                void registry.reload();
                setTab('installed');
              }}
            />
          )}
        </div>
      </TabPanel>
    </section>
  );
}
