// Settings → AI: which providers answer (keys, local servers, local agents, models), which
// feature goes where and what comes next when a provider fails, how much may be spent, and the
// requests that were sent.
import { useEffect, useState } from 'react';
import { TabPanel, Tabs, type TabDef } from '../../components/ui';
import { AiAuditSection } from './AiAuditSection';
import { AiBudgetSection } from './AiBudgetSection';
import { AiLocalAgentsSection } from './AiLocalAgentsSection';
import { AiProvidersSection } from './AiProvidersSection';
import { AiRoutingSection } from './AiRoutingSection';
import './ai.css';

const TABS: TabDef[] = [
  { id: 'providers', label: 'Providers' },
  { id: 'agents', label: 'Local agents' },
  { id: 'routing', label: 'Routing' },
  { id: 'limits', label: 'Spending limits' },
  { id: 'requests', label: 'Past requests' },
];

export function AiSection({ part }: { part?: string }) {
  const [active, setActive] = useState(part && TABS.some((t) => t.id === part) ? part : 'providers');
  useEffect(() => {
    if (part && TABS.some((t) => t.id === part)) setActive(part);
  }, [part]);
  return (
    <div className="settings-section">
      <Tabs tabs={TABS} active={active} onChange={setActive} label="AI settings" idPrefix="settings-ai" />
      <TabPanel idPrefix="settings-ai" id={active}>
        {active === 'providers' && <AiProvidersSection onOpenAgents={() => setActive('agents')} />}
        {active === 'agents' && <AiLocalAgentsSection />}
        {active === 'routing' && <AiRoutingSection />}
        {active === 'limits' && <AiBudgetSection />}
        {active === 'requests' && <AiAuditSection />}
      </TabPanel>
    </div>
  );
}
