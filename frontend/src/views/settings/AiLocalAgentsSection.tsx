// The local command-line agents (Codex, Claude, Grok) that answer with the user's own
// subscription: whether each is installed and signed in, its official sign-in, a test request,
// and the model (and for Codex the reasoning effort and speed) it is asked to use.
import { useState } from 'react';
import { api, type LocalAgent } from '../../api/commands';
import type { LocalAgentSettings, LocalCliConnectResult, LocalCliStatus, LocalCliTestResult } from '../../api/types';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useOnChange } from '../../lib/useOnChange';

interface AgentInfo {
  agent: LocalAgent;
  label: string;
  models: string[];
  efforts?: string[];
  speeds?: string[];
  defaults: LocalAgentSettings;
}

// The values each agent's settings accept; anything else is refused when saved.
export const LOCAL_AGENTS: AgentInfo[] = [
  {
    agent: 'codex',
    label: 'Codex',
    models: ['account-default', 'gpt-5.6-sol', 'gpt-5.6-luna', 'gpt-5.6-terra'],
    efforts: ['low', 'medium', 'high', 'xhigh'],
    speeds: ['fast', 'standard'],
    defaults: { model: 'account-default', reasoning_effort: 'medium', speed: 'standard' },
  },
  {
    agent: 'claude',
    label: 'Claude',
    models: ['account-default', 'claude-opus-4-8', 'claude-sonnet-5', 'claude-haiku-4-5'],
    defaults: { model: 'account-default' },
  },
  {
    agent: 'grok',
    label: 'Grok',
    models: ['account-default', 'grok-4.6', 'grok-4.5', 'grok-4.3'],
    defaults: { model: 'account-default' },
  },
];

function modelLabel(m: string): string {
  return m === 'account-default' ? "The account's default" : m;
}

function statusBadge(s: LocalCliStatus) {
  if (!s.installed) return <Badge tone="neutral">Not installed</Badge>;
  if (!s.authenticated) return <Badge tone="warn">Not signed in</Badge>;
  return <Badge tone="ok">Signed in</Badge>;
}

function seconds(ms: number): string {
  return ms < 1000 ? `${ms} ms` : `${(ms / 1000).toFixed(1)} s`;
}

export function AiLocalAgentsSection() {
  return (
    <>
      <h2 className="settings-h2">Local agents</h2>
      <p className="settings-muted">
        These agents answer with your own subscription through their official command-line clients, installed and signed in
        on this computer. Requests go to them as plain text; they are not allowed to change files.
      </p>
      <ul className="settings-list" aria-label="Local agents">
        {LOCAL_AGENTS.map((a) => (
          <AgentCard key={a.agent} info={a} />
        ))}
      </ul>
    </>
  );
}

function AgentCard({ info }: { info: AgentInfo }) {
  const status = useAsync(() => api.localAgentStatus(info.agent), [info.agent]);
  const stored = useAsync(() => api.localAgentSettings(info.agent), [info.agent]);
  const [connect, setConnect] = useState<LocalCliConnectResult | null>(null);
  const [test, setTest] = useState<LocalCliTestResult | null>(null);
  const signIn = useAction();
  const trial = useAction();
  const s = status.data;

  return (
    <li className="settings-list-item ai-provider" aria-label={`${info.label} agent`}>
      <div className="ai-provider-head">
        <span className="settings-strong">{info.label}</span>
        {s ? statusBadge(s) : !status.error && <Spinner small label={`Checking ${info.label}`} />}
        {s?.version && <span className="settings-muted mono ai-small">{s.version}</span>}
        {s?.auth_mode && <span className="settings-muted ai-small">signed in by {s.auth_mode}</span>}
      </div>
      {s && <p className="settings-muted ai-small">{s.message}</p>}
      <ErrorText error={status.error} />
      <div className="ai-inline">
        <Button small busy={status.loading && !!s} onClick={() => void status.reload()}>
          Check again
        </Button>
        <Button
          small
          busy={signIn.busy}
          disabled={!s?.installed}
          title={s && !s.installed ? `Install the ${info.label} client first` : undefined}
          onClick={() =>
            void signIn.run(async () => {
              setConnect(null);
              setConnect(await api.localAgentConnect(info.agent));
            })
          }
        >
          Sign in
        </Button>
        <Button
          small
          busy={trial.busy}
          disabled={!s?.installed}
          onClick={() =>
            void trial.run(async () => {
              setTest(null);
              setTest(await api.localAgentTest(info.agent));
            })
          }
        >
          Test
        </Button>
      </div>
      {connect && (
        <p className="ai-small" role="status">
          {connect.message}
        </p>
      )}
      <ErrorText error={signIn.error} />
      {test && (
        <p className="ai-small" role="status">
          {test.message} (model {modelLabel(test.model)}
          {test.reasoning_effort ? `, effort ${test.reasoning_effort}` : ''}
          {test.speed ? `, ${test.speed}` : ''}, {seconds(test.latency_ms)})
        </p>
      )}
      <ErrorText error={trial.error} />
      <AgentSettingsForm info={info} stored={stored.data} loadError={stored.error} onSaved={stored.set} />
    </li>
  );
}

function AgentSettingsForm({
  info,
  stored,
  loadError,
  onSaved,
}: {
  info: AgentInfo;
  stored: LocalAgentSettings | undefined;
  loadError: string | null;
  onSaved: (s: LocalAgentSettings) => void;
}) {
  // A settings file that does not read is replaced by saving: the form then starts from the defaults.
  const base = stored ?? (loadError ? info.defaults : undefined);
  const [draft, setDraft] = useState<LocalAgentSettings | undefined>(base);
  const [saved, setSaved] = useState(false);
  const { busy, error, run } = useAction();
  useOnChange(base, () => setDraft(base));

  if (!draft) return loadError ? null : <Spinner small label={`Reading the ${info.label} settings`} />;
  const changed = !stored || JSON.stringify(draft) !== JSON.stringify(stored);
  const pick = (field: keyof LocalAgentSettings, values: string[], label: string) => {
    const value = draft[field] ?? '';
    const shown = values.includes(value) ? values : [...values, value];
    return (
      <label className="ai-inline ai-small">
        {label}
        <select
          className="qm-input"
          value={value}
          disabled={busy}
          onChange={(e) => {
            setSaved(false);
            setDraft({ ...draft, [field]: e.target.value });
          }}
        >
          {shown.map((v) => (
            <option key={v} value={v}>
              {field === 'model' ? modelLabel(v) : v}
            </option>
          ))}
        </select>
      </label>
    );
  };

  return (
    <form
      aria-label={`${info.label} settings`}
      onSubmit={(e) => {
        e.preventDefault();
        setSaved(false);
        void run(async () => {
          onSaved(await api.localAgentSettingsSet(info.agent, draft));
          setSaved(true);
        });
      }}
    >
      {loadError && (
        <ErrorText error={`${loadError} Choose the settings below and save them to replace the file.`} />
      )}
      <div className="ai-inline">
        {pick('model', info.models, 'Model')}
        {info.efforts && pick('reasoning_effort', info.efforts, 'Reasoning effort')}
        {info.speeds && pick('speed', info.speeds, 'Speed')}
        <Button small type="submit" busy={busy} disabled={!changed}>
          Save settings
        </Button>
        {saved && (
          <span className="settings-muted ai-small" role="status">
            Saved.
          </span>
        )}
      </div>
      <ErrorText error={error} />
    </form>
  );
}
