// Routine Git work that runs by itself: auto-commit of settled changes, workflows on schedules
// or file changes, and the rules that push, tag, prune, pull and advise.
import { useState } from 'react';
import { TabPanel, Tabs } from '../../components/ui';
import AutoCommitPanel from './AutoCommitPanel';
import WorkflowsPanel from './WorkflowsPanel';
import RulesPanel from './RulesPanel';
import './automate.css';

export type AutomateTab = 'autocommit' | 'workflows' | 'rules';

const tabs: { id: AutomateTab; label: string }[] = [
  { id: 'autocommit', label: 'Auto-commit' },
  { id: 'workflows', label: 'Workflows' },
  { id: 'rules', label: 'Rules' },
];

export default function AutomateView({ initialTab = 'autocommit' }: { initialTab?: AutomateTab }) {
  const [tab, setTab] = useState<AutomateTab>(initialTab);
  return (
    <section className="automate-view" aria-labelledby="automate-title">
      <header className="automate-header">
        <h1 id="automate-title" className="view-title">
          Automate
        </h1>
      </header>
      <Tabs tabs={tabs} active={tab} onChange={(id) => setTab(id as AutomateTab)} label="Automation" idPrefix="automate" />
      <TabPanel idPrefix="automate" id={tab}>
        <div className="automate-body">
          {tab === 'autocommit' && <AutoCommitPanel />}
          {tab === 'workflows' && <WorkflowsPanel />}
          {tab === 'rules' && <RulesPanel />}
        </div>
      </TabPanel>
    </section>
  );
}
