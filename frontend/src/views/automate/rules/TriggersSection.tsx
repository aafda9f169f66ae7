// Workflow triggers: each binds one kind of event to a stored workflow (made on the Workflows
// tab). The tick fires time-of-day, file-change and network triggers, losing the window's focus
// fires focus-loss triggers, and a build that changes status fires post-CI ones; any of them can
// be fired here by hand.
import { useState } from 'react';
import { api, workflowsApi } from '../../../api/commands';
import type { TriggerFireResult, TriggerKind, TriggerRule } from '../../../api/types';
import { Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../../components/ui';
import { fullDate } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { RuleCard } from './ruleShared';

const kinds: { id: TriggerKind; label: string; param?: { key: string; label: string; placeholder: string } }[] = [
  { id: 'post_ci', label: 'After a build', param: { key: 'status', label: 'Build status (empty: any)', placeholder: 'failed' } },
  { id: 'file_change', label: 'When files change', param: { key: 'path', label: 'Path inside the repository (empty: any)', placeholder: 'src/' } },
  { id: 'focus_loss', label: 'When the window loses focus' },
  { id: 'time_of_day', label: 'At a time of day', param: { key: 'hhmm', label: 'Time (HH:MM)', placeholder: '17:30' } },
  { id: 'network_online', label: 'When the network is back' },
];

const kindLabel = (k: string) => kinds.find((x) => x.id === k)?.label ?? k;

export function TriggersSection({ repo }: { repo: string }) {
  const triggers = useAsync(() => api.workflowTriggersList(repo), [repo]);
  const workflows = useAsync(() => workflowsApi.list(), []);
  const [kind, setKind] = useState<TriggerKind>('post_ci');
  const [param, setParam] = useState('');
  const [workflow, setWorkflow] = useState('');
  const [fired, setFired] = useState<TriggerFireResult | null>(null);
  const act = useAction();
  const confirm = useConfirm();
  const chosen = kinds.find((k) => k.id === kind)!;
  const timeBad = kind === 'time_of_day' && !/^\s*\+?\d{1,2}\s*:\s*\+?\d{1,2}\s*$/.test(param);

  const add = () =>
    void act.run(async () => {
      const params: Record<string, string> = chosen.param && param !== '' ? { [chosen.param.key]: param } : {};
      await api.workflowTriggersUpsert(repo, { id: '', kind, params, workflow_id: workflow.trim(), enabled: true, last_fired_epoch: 0 });
      setParam('');
      await triggers.reload();
    });
  const toggle = (rule: TriggerRule, enabled: boolean) =>
    void act.run(async () => {
      await api.workflowTriggersUpsert(repo, { ...rule, enabled });
      await triggers.reload();
    });
  const remove = async (rule: TriggerRule) => {
    if (!(await confirm({ title: 'Delete trigger?', message: `${kindLabel(rule.kind)} no longer runs ${workflowName(rule.workflow_id)}.`, confirmLabel: 'Delete', danger: true }))) return;
    await act.run(async () => {
      await api.workflowTriggersDelete(repo, rule.id);
      await triggers.reload();
    });
  };
  const fire = (rule: TriggerRule) =>
    void act.run(async () => {
      setFired(null);
      const payload: Record<string, string> = rule.kind === 'post_ci' ? { status: rule.params.status ?? '' } : rule.kind === 'network_online' ? { online: 'true' } : rule.kind === 'file_change' ? { path: rule.params.path ?? '' } : {};
      setFired(await api.workflowTriggersFire(repo, rule.id, payload));
      await triggers.reload();
    });

  const list = triggers.data ?? [];
  const stored = workflows.data ?? [];
  const workflowName = (id: string) => stored.find((w) => w.id === id)?.name ?? id;
  return (
    <RuleCard title="Workflow triggers" wide>
      <div className="rules-row">
        <Field label="When">
          <select aria-label="Trigger kind" value={kind} onChange={(e) => {
              setKind(e.target.value as TriggerKind);
              setParam('');
            }}>
            {kinds.map((k) => (
              <option key={k.id} value={k.id}>
                {k.label}
              </option>
            ))}
          </select>
        </Field>
        {chosen.param && (
          <Field label={chosen.param.label}>
            <input aria-label={chosen.param.label} value={param} placeholder={chosen.param.placeholder} onChange={(e) => setParam(e.target.value)} />
          </Field>
        )}
        <Field label="Workflow">
          <select aria-label="Workflow" value={workflow} onChange={(e) => setWorkflow(e.target.value)} disabled={stored.length === 0}>
            <option value="">{stored.length === 0 ? 'No stored workflows' : 'Choose a workflow'}</option>
            {stored.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </Field>
        <Button small variant="primary" onClick={add} disabled={!workflow.trim() || timeBad} busy={act.busy}>
          Add trigger
        </Button>
      </div>
      {timeBad && <ErrorText error="Type the time as hours and minutes, for example 17:30." />}
      {workflows.data && stored.length === 0 && <p className="rules-muted">Make a workflow on the Workflows tab to bind a trigger to it.</p>}
      <ErrorText error={workflows.error} />
      <ErrorText error={triggers.error} />
      <ErrorText error={act.error} />
      {triggers.loading && !triggers.data && <Spinner label="Reading triggers" />}
      {triggers.data && list.length === 0 && <EmptyState title="No triggers" />}
      {list.length > 0 && (
        <ul className="rules-list" aria-label="Triggers">
          {list.map((rule) => (
            <li key={rule.id} aria-label={`Trigger ${rule.id}`}>
              <Toggle checked={rule.enabled} onChange={(v) => toggle(rule, v)} label={`Trigger ${rule.id} on`} />
              <span className="rules-grow">
                {kindLabel(rule.kind)}
                {Object.entries(rule.params).map(([k, v]) => ` · ${k}: ${v}`)} → {workflowName(rule.workflow_id)}
                {rule.last_fired_epoch > 0 && <span className="rules-muted"> · last {fullDate(rule.last_fired_epoch)}</span>}
              </span>
              <Button small onClick={() => fire(rule)} busy={act.busy}>
                Run now
              </Button>
              <Button small variant="danger" onClick={() => void remove(rule)}>
                Delete
              </Button>
            </li>
          ))}
        </ul>
      )}
      {fired && <p role="status">{fired.reason}</p>}
    </RuleCard>
  );
}
