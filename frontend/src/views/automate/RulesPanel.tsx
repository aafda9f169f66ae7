// The smart rules: scheduled pushes across repositories, and for one repository at a time its
// rules text, flow composer, push after N commits, milestone tags, pruning, pull on focus, stale
// archive, workflow triggers, commit lint and ticket stash. Nothing here runs in the window: the
// rules are stored and the program's background tick carries them out.
import { useEffect, useState } from 'react';
import { EmptyState, Field } from '../../components/ui';
import { useRepos } from '../../state/repos';
import { ScheduledPushes } from './rules/ScheduledPushes';
import { CountPushSection, FocusPullSection, MilestoneSection, PruneSection, StaleArchiveSection } from './rules/RepoRuleSections';
import { TriggersSection } from './rules/TriggersSection';
import { FlowComposerSection } from './rules/FlowComposerSection';
import { RulesYamlSection } from './rules/RulesYamlSection';
import { LintSection } from './rules/LintSection';
import { TicketStashSection } from './rules/TicketStashSection';
import './rules/rules.css';

export default function RulesPanel() {
  const { repos } = useRepos();
  const [repo, setRepo] = useState<string>('');
  useEffect(() => {
    if (!repo && repos && repos.length > 0) setRepo(repos[0].path);
  }, [repos, repo]);
  const paths = (repos ?? []).map((r) => r.path);
  return (
    <div className="rules-panel">
      <ScheduledPushes repos={paths} />
      {repos && repos.length === 0 && (
        <EmptyState title="No repositories">Add a folder with repositories under Settings › Folders to set their rules.</EmptyState>
      )}
      {repos && repos.length > 0 && (
        <>
          <div className="rules-repo-pick">
            <Field label="Repository">
              <select aria-label="Repository" value={repo} onChange={(e) => setRepo(e.target.value)}>
                {repos.map((r) => (
                  <option key={r.path} value={r.path}>
                    {r.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          {repo && (
            <div className="rules-grid" key={repo}>
              <CountPushSection repo={repo} />
              <MilestoneSection repo={repo} />
              <PruneSection repo={repo} />
              <FocusPullSection repo={repo} />
              <StaleArchiveSection repo={repo} repos={paths} />
              <TriggersSection repo={repo} />
              <LintSection repo={repo} />
              <TicketStashSection repo={repo} />
              <RulesYamlSection repo={repo} />
              <FlowComposerSection repo={repo} />
            </div>
          )}
        </>
      )}
    </div>
  );
}
