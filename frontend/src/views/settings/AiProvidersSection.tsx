// The AI providers: whether each can answer now (a key stored, a local server or agent found),
// the model asked for, keys typed in (kept in the desktop keyring, never shown again), and the
// LM Studio check.
import { useEffect, useState, type FormEvent } from 'react';
import { chosenAiChoice, choiceText, noAiProvider } from '../../api/aiAsk';
import { api } from '../../api/commands';
import type { AiProviderDescriptor, AiProviderId, ProviderModelCatalogEntry } from '../../api/types';
import { Badge, Button, ErrorText, Spinner, useConfirm, type BadgeTone } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useRepos } from '../../state/repos';
import { AUTHENTICATION, BILLING } from './aiCatalog';
import './ai.css';

const AGENTS: AiProviderId[] = ['codex_local', 'claude_local', 'grok_local'];
export const LM_STUDIO_ADDRESS = 'http://127.0.0.1:1234';
// The providers without an address of their own: requests go to the one stored here.
const ENDPOINT_PROVIDERS: AiProviderId[] = ['custom', 'azure_openai'];

function readiness(p: AiProviderDescriptor, lmStudio: boolean | null): { tone: BadgeTone; text: string } | null {
  if (p.accepts_vault_key) return p.has_global_key ? { tone: 'ok', text: 'Key stored' } : { tone: 'neutral', text: 'No key' };
  if (AGENTS.includes(p.id)) return p.auto_detected ? { tone: 'ok', text: 'Signed in' } : { tone: 'warn', text: 'Not ready' };
  if (p.id === 'lmstudio') {
    if (lmStudio === null) return null;
    return lmStudio ? { tone: 'ok', text: 'Ready' } : { tone: 'neutral', text: 'Not found' };
  }
  if (p.id === 'zorvai_core') return p.auto_detected ? { tone: 'ok', text: 'Available' } : { tone: 'neutral', text: 'Not available' };
  return p.auto_detected ? { tone: 'ok', text: 'Ready' } : { tone: 'neutral', text: 'Not found' };
}

export function AiProvidersSection({ onOpenAgents }: { onOpenAgents?: () => void }) {
  const providers = useAsync(() => api.aiProviders(), []);
  const models = useAsync(() => api.aiProviderModels(), []);
  const preferred = useAsync(() => api.aiDefaultProvider(), []);
  // Which provider the AI buttons ask, read again whenever a key or a model changes here.
  const choice = useAsync(() => chosenAiChoice(), []);
  const [lmStudio, setLmStudio] = useState<boolean | null>(null);

  const replaceModel = (entry: ProviderModelCatalogEntry) => {
    if (models.data) models.set(models.data.map((m) => (m.id === entry.id ? entry : m)));
    void choice.reload();
  };
  const chosenDisplay = choice.data ? providers.data?.find((p) => p.id === choice.data!.provider)?.display ?? choice.data.provider : null;

  return (
    <>
      <h2 className="settings-h2">AI providers</h2>
      <p className="settings-muted">
        Keys go to the desktop keyring and are never shown again. A key for one repository is used for that repository
        instead of the key for every repository.
      </p>
      <p className="settings-muted ai-choice" role="status" aria-label="Provider in use">
        {choice.loading && !choice.data ? (
          <Spinner small label="Finding the provider in use" />
        ) : choice.data && chosenDisplay ? (
          choiceText(choice.data, chosenDisplay)
        ) : choice.error ? null : (
          noAiProvider
        )}
      </p>
      <ErrorText error={choice.error} />
      <ErrorText error={providers.error} />
      <ErrorText error={models.error} />
      {!providers.data ? (
        !providers.error && <Spinner label="Looking for AI providers" />
      ) : (
        <ul className="settings-list" aria-label="AI providers">
          {providers.data.map((p) => (
            <ProviderRow
              key={p.id}
              provider={p}
              model={models.data?.find((m) => m.id === p.id)}
              preferred={preferred.data === p.id}
              inUse={choice.data?.provider === p.id}
              lmStudio={lmStudio}
              onLmStudio={setLmStudio}
              onModel={replaceModel}
              onKeysChanged={() => {
                void providers.reload();
                void choice.reload();
              }}
              onOpenAgents={onOpenAgents}
            />
          ))}
        </ul>
      )}
    </>
  );
}

function ProviderRow({
  provider: p,
  model,
  preferred,
  inUse,
  lmStudio,
  onLmStudio,
  onModel,
  onKeysChanged,
  onOpenAgents,
}: {
  provider: AiProviderDescriptor;
  model: ProviderModelCatalogEntry | undefined;
  preferred: boolean;
  inUse: boolean;
  lmStudio: boolean | null;
  onLmStudio: (found: boolean) => void;
  onModel: (entry: ProviderModelCatalogEntry) => void;
  onKeysChanged: () => void;
  onOpenAgents?: () => void;
}) {
  const state = readiness(p, lmStudio);
  return (
    <li className="settings-list-item ai-provider" aria-label={p.display}>
      <div className="ai-provider-head">
        <span className="settings-strong">{p.display}</span>
        {state && <Badge tone={state.tone}>{state.text}</Badge>}
        {preferred && (
          <Badge tone="accent" title="Taken first when a feature has no provider of its own">
            Preferred
          </Badge>
        )}
        {inUse && (
          <Badge tone="ok" title="The AI buttons ask this provider">
            In use
          </Badge>
        )}
      </div>
      <span className="settings-muted ai-small">
        Signs in with {AUTHENTICATION[p.authentication] ?? p.authentication}; billed to {BILLING[p.billing] ?? p.billing}.
      </span>
      {model ? (
        <ModelPicker entry={model} onSaved={onModel} />
      ) : (
        <span className="ai-small">
          Model: <span className="mono">{p.default_model}</span>
        </span>
      )}
      {ENDPOINT_PROVIDERS.includes(p.id) && <EndpointForm provider={p} onKeysChanged={onKeysChanged} />}
      {p.accepts_vault_key && <KeyForm provider={p} onChanged={onKeysChanged} />}
      {p.id === 'lmstudio' && <LmStudioDetect found={lmStudio} onFound={onLmStudio} />}
      {AGENTS.includes(p.id) && onOpenAgents && (
        <div>
          <Button small variant="ghost" onClick={onOpenAgents}>
            Sign in and test on Local agents
          </Button>
        </div>
      )}
    </li>
  );
}

function ModelPicker({ entry, onSaved }: { entry: ProviderModelCatalogEntry; onSaved: (e: ProviderModelCatalogEntry) => void }) {
  const [draft, setDraft] = useState(entry.selected);
  const [savedText, setSavedText] = useState<string | null>(null);
  const { busy, error, run } = useAction();
  const label = `Model for ${entry.display}`;

  const save = (model: string) =>
    void run(async () => {
      setSavedText(null);
      const next = await api.aiProviderModelSet(entry.id, model);
      setDraft(next.selected);
      onSaved(next);
      setSavedText(next.selected ? `Model saved: ${next.selected}.` : `Back to the default model, ${next.provider_default}.`);
    });

  if (!entry.freeform) {
    // A model chosen by hand in the file is offered as it stands.
    const options = entry.selected && !entry.options.includes(entry.selected) ? [...entry.options, entry.selected] : entry.options;
    return (
      <div>
        <div className="ai-inline">
          <span className="ai-small">Model</span>
          <select className="qm-input" aria-label={label} value={entry.selected} disabled={busy} onChange={(e) => save(e.target.value)}>
            <option value="">Default ({entry.provider_default})</option>
            {options.map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
          {savedText && <span className="settings-muted ai-small" role="status">{savedText}</span>}
        </div>
        <ErrorText error={error} />
      </div>
    );
  }

  const submit = (e: FormEvent) => {
    e.preventDefault();
    save(draft.trim());
  };
  return (
    <form onSubmit={submit}>
      <div className="ai-inline">
        <span className="ai-small">Model</span>
        <input
          className="qm-input mono"
          aria-label={label}
          value={draft}
          placeholder={entry.provider_default}
          disabled={busy}
          onChange={(e) => setDraft(e.target.value)}
        />
        <Button small type="submit" busy={busy} disabled={draft.trim() === entry.selected}>
          Save model
        </Button>
        {savedText && <span className="settings-muted ai-small" role="status">{savedText}</span>}
      </div>
      <ErrorText error={error} />
    </form>
  );
}

function EndpointForm({ provider: p, onKeysChanged }: { provider: AiProviderDescriptor; onKeysChanged: () => void }) {
  const stored = useAsync(() => api.aiProviderEndpoint(p.id), [p.id]);
  const [draft, setDraft] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const { busy, error, run } = useAction();
  const current = stored.data ?? '';
  const text = draft ?? current;

  const save = (e: FormEvent) => {
    e.preventDefault();
    setDone(null);
    const endpoint = text.trim() ? text : null;
    void run(async () => {
      // A key goes only to the server it was saved for: an address at another one removes it.
      const keyRemoved = await api.aiProviderEndpointSet(p.id, endpoint);
      stored.set(endpoint);
      setDraft(null);
      if (keyRemoved) onKeysChanged();
      setDone(
        !endpoint
          ? `Address removed: ${p.display} cannot answer until one is set.`
          : keyRemoved
            ? 'Address saved. The saved key was for the old address, so it was removed: enter it again for the new one.'
            : 'Address saved.',
      );
    });
  };

  return (
    <form onSubmit={save} aria-label={`${p.display} address`}>
      <div className="ai-inline">
        <span className="ai-small">Address</span>
        <input
          className="qm-input mono"
          aria-label={`Address for ${p.display}`}
          placeholder={stored.data === null ? 'https://… (needed before it can answer)' : 'https://…'}
          value={text}
          disabled={busy || stored.data === undefined}
          onChange={(e) => {
            setDone(null);
            setDraft(e.target.value);
          }}
        />
        <Button small type="submit" busy={busy} disabled={text === current}>
          Save address
        </Button>
        {done && (
          <span className="settings-muted ai-small" role="status">
            {done}
          </span>
        )}
      </div>
      <ErrorText error={stored.error ?? error} />
    </form>
  );
}

const STORED_FOR_EVERY_REPOSITORY = 'Key stored for every repository.';

export function KeyForm({ provider: p, onChanged }: { provider: AiProviderDescriptor; onChanged: () => void }) {
  const { repos } = useRepos();
  const confirm = useConfirm();
  const [key, setKey] = useState('');
  const [scope, setScope] = useState('');
  const [done, setDone] = useState<string | null>(null);
  const { busy, error, setError, run } = useAction();
  const scopeName = scope ? (repos?.find((r) => r.path === scope)?.name ?? scope) : null;
  // A key removed elsewhere (a new address forgets it) is no longer stored: the note goes.
  useEffect(() => {
    if (!p.has_global_key) setDone((d) => (d === STORED_FOR_EVERY_REPOSITORY ? null : d));
  }, [p.has_global_key]);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!key.trim()) return;
    setDone(null);
    const ok = await run(() => api.aiProviderKeySet(p.id, key, scope || null));
    if (ok) {
      setKey('');
      setDone(scopeName ? `Key stored for ${scopeName}.` : STORED_FOR_EVERY_REPOSITORY);
      onChanged();
    } else {
      setError((prev) => (prev ? `${prev} The key was not stored; the text you typed is kept so you can try again.` : prev));
    }
  };

  const remove = async () => {
    const yes = await confirm({
      title: 'Remove key',
      message: scopeName
        ? `Remove the ${p.display} key used for ${scopeName}? The key for every repository stays.`
        : `Remove the ${p.display} key used for every repository? Keys for single repositories stay.`,
      confirmLabel: 'Remove key',
      danger: true,
    });
    if (!yes) return;
    setDone(null);
    const ok = await run(() => api.aiProviderKeyRemove(p.id, scope || null));
    if (ok) {
      setDone(scopeName ? `Key for ${scopeName} removed.` : 'Key for every repository removed.');
      onChanged();
    }
  };

  return (
    <form onSubmit={(e) => void save(e)} aria-label={`${p.display} key`}>
      <div className="ai-inline">
        <input
          className="qm-input mono"
          type="password"
          autoComplete="off"
          spellCheck={false}
          aria-label={`API key for ${p.display}`}
          placeholder={p.has_global_key ? 'Paste a new key to replace it' : 'Paste the API key'}
          value={key}
          disabled={busy}
          onChange={(e) => setKey(e.target.value)}
        />
        <select
          className="qm-input"
          aria-label={`Repositories the ${p.display} key is for`}
          value={scope}
          disabled={busy}
          onChange={(e) => {
            setScope(e.target.value);
            setDone(null);
          }}
        >
          <option value="">Every repository</option>
          {(repos ?? []).map((r) => (
            <option key={r.path} value={r.path}>
              Only {r.name}
            </option>
          ))}
        </select>
        <Button small variant="primary" type="submit" busy={busy} disabled={!key.trim()}>
          Save key
        </Button>
        <Button small variant="ghost" disabled={busy} onClick={() => void remove()}>
          Remove key
        </Button>
        {done && (
          <span className="settings-muted ai-small" role="status">
            {done}
          </span>
        )}
      </div>
      <ErrorText error={error} />
    </form>
  );
}

function LmStudioDetect({ found, onFound }: { found: boolean | null; onFound: (found: boolean) => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const detect = () => {
    setBusy(true);
    setError(null);
    api
      .aiLmStudioDetect()
      .then(onFound)
      .catch((e) => setError(errorText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <div>
      <div className="ai-inline">
        <Button small busy={busy} onClick={detect}>
          Detect LM Studio
        </Button>
        {found !== null && (
          <span className="ai-small" role="status">
            {found
              ? `An LM Studio server answers at ${LM_STUDIO_ADDRESS}.`
              : `No LM Studio server answered at ${LM_STUDIO_ADDRESS}. Start the server in LM Studio, then detect again.`}
          </span>
        )}
      </div>
      <ErrorText error={error} />
    </div>
  );
}
