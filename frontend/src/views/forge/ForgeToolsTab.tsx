// The forge chores of one repository done as one signed-in account: the account and the
// project's path on its forge are chosen on top (the account bound to the repository first),
// and each tool has its own panel below, the GraphQL console among them.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ForgeAccount } from '../../api/types';
import { Button, ErrorText, Field, Spinner, TabPanel, Tabs, type TabDef } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { GraphqlConsole } from './GraphqlConsole';
import { accountForRepo, accountKindOf, providerLabel } from './forgeShared';
import { CloudIdePanel, CoveragePanel, ArtifactsPanel, BoardsPanel, MilestonesPanel, RateLimitsPanel, WebhooksPanel, WikiPanel } from './tools/ReadTools';
import { AutomergePanel, HomepagePanel, ProtectionPanel, TransferPanel, WatchStarPanel } from './tools/WriteTools';
import { useOpenAccounts } from './useOpenAccounts';
import './forge.css';
import './tools/tools.css';

/** What every tool panel acts on. */
export interface ToolTarget {
  repoPath: string;
  account: ForgeAccount;
  repo: string;
  branch: string | null;
}

export const toolTabs: TabDef[] = [
  { id: 'limits', label: 'Rate limits' },
  { id: 'star', label: 'Watch & star' },
  { id: 'webhooks', label: 'Webhooks' },
  { id: 'protection', label: 'Branch protection' },
  { id: 'automerge', label: 'Auto-merge' },
  { id: 'milestones', label: 'Milestones' },
  { id: 'boards', label: 'Boards' },
  { id: 'wiki', label: 'Wiki' },
  { id: 'artifacts', label: 'Artifacts' },
  { id: 'coverage', label: 'Coverage' },
  { id: 'ide', label: 'Cloud IDE' },
  { id: 'homepage', label: 'Homepage' },
  { id: 'transfer', label: 'Transfer' },
  { id: 'graphql', label: 'GraphQL' },
];

export function ForgeToolsTab({ repoPath, branch = null }: { repoPath: string; branch?: string | null }) {
  const openAccounts = useOpenAccounts();
  const start = useAsync(async () => {
    const [cfg, info] = await Promise.all([api.forgeAccounts(), api.forgeForRepo(repoPath).catch(() => null)]);
    const kind = accountKindOf(info);
    const bound = info && kind ? accountForRepo(cfg, repoPath, kind, info.host) : null;
    const onHost = info ? cfg.accounts.find((a) => a.host.trim().toLowerCase() === info.host.trim().toLowerCase()) : undefined;
    return { accounts: cfg.accounts, accountId: bound ?? onHost?.id ?? cfg.accounts[0]?.id ?? '', repo: info?.project_path ?? '' };
  }, [repoPath]);
  const [accountId, setAccountId] = useState('');
  const [repoDraft, setRepoDraft] = useState('');
  const [repo, setRepo] = useState('');
  const [tool, setTool] = useState('limits');

  useEffect(() => {
    if (!start.data) return;
    setAccountId(start.data.accountId);
    setRepo(start.data.repo);
    setRepoDraft(start.data.repo);
  }, [start.data]);

  const commit = (e?: FormEvent) => {
    e?.preventDefault();
    setRepo(repoDraft.trim().replace(/^\/+|\/+$/g, ''));
  };

  const accounts = start.data?.accounts ?? [];
  const account = accounts.find((a) => a.id === accountId);

  return (
    <div className="forge-tab forge-tools" aria-label="Forge tools">
      {start.loading && !start.data && <Spinner label="Reading the forge accounts" />}
      <ErrorText error={start.error ? `${start.error} Press Refresh to try again.` : null} />
      {start.data && accounts.length === 0 && (
        <div className="forge-section">
          <ErrorText error="No forge account yet. Add one in Settings → Forge accounts to use these tools." />
          {openAccounts && (
            <Button small onClick={openAccounts}>
              Forge accounts
            </Button>
          )}
        </div>
      )}
      {accounts.length > 0 && (
        <>
          <form className="forge-row forge-tools-target" aria-label="Forge tools target" onSubmit={commit}>
            <Field label="Account">
              <select value={accountId} onChange={(e) => setAccountId(e.target.value)}>
                {accounts.map((a) => (
                  <option key={a.id} value={a.id}>
                    {`${a.label || a.username} (${providerLabel(a.provider)} · ${a.host})`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Project on the forge" hint="owner/name, or group/subgroup/project on GitLab">
              <input value={repoDraft} onChange={(e) => setRepoDraft(e.target.value)} onBlur={() => commit()} spellCheck={false} />
            </Field>
          </form>
          <Tabs tabs={toolTabs} active={tool} onChange={setTool} label="Forge tools" idPrefix="forge-tools" />
          <TabPanel idPrefix="forge-tools" id={tool}>
            {account && <ToolPanel tool={tool} target={{ repoPath, account, repo, branch }} />}
          </TabPanel>
        </>
      )}
    </div>
  );
}

/** Tools that name a project say so instead of asking the forge about nothing. */
function needsRepo(tool: string) {
  return !['limits', 'graphql'].includes(tool);
}

function ToolPanel({ tool, target }: { tool: string; target: ToolTarget }) {
  if (needsRepo(tool) && !target.repo)
    return <p className="forge-muted">Type the project's path on the forge above (for example owner/name) to use this tool.</p>;
  const key = `${target.account.id}|${target.repo}`;
  switch (tool) {
    case 'limits':
      return <RateLimitsPanel />;
    case 'star':
      return <WatchStarPanel key={key} target={target} />;
    case 'webhooks':
      return <WebhooksPanel key={key} target={target} />;
    case 'protection':
      return <ProtectionPanel key={key} target={target} />;
    case 'automerge':
      return <AutomergePanel key={key} target={target} />;
    case 'milestones':
      return <MilestonesPanel key={key} target={target} />;
    case 'boards':
      return <BoardsPanel key={key} target={target} />;
    case 'wiki':
      return <WikiPanel key={key} target={target} />;
    case 'artifacts':
      return <ArtifactsPanel key={key} target={target} />;
    case 'coverage':
      return <CoveragePanel key={key} target={target} />;
    case 'ide':
      return <CloudIdePanel key={key} target={target} />;
    case 'homepage':
      return <HomepagePanel key={key} target={target} />;
    case 'transfer':
      return <TransferPanel key={key} target={target} />;
    default:
      return <GraphqlConsole account={target.account} />;
  }
}
