// The provider and model the AI writing features ask when a feature names none of its own: the
// provider the user prefers, else the one the native side picks among the configured providers
// (a stored key, a local agent signed in), else a local server that answers now. The model is
// the one chosen for it in Settings → AI.
import { api } from './commands';
import type { AiAsk, AiProviderId } from './types';

export const noAiProvider =
  'No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.';

/** Providers that run on this computer and keep no key: they count as configured once they answer. */
const localServers: AiProviderId[] = ['ollama', 'lmstudio'];

/** Which provider answers and why, in words for the settings and the AI results. */
export interface AiChoice extends AiAsk {
  how: 'preferred' | 'configured' | 'local';
  /** How many configured providers there were to choose from (the local server counts as one). */
  configured: number;
}

/** The provider and model to ask, or null when none is ready. */
export async function chosenAiChoice(): Promise<AiChoice | null> {
  // The native choice takes the preferred provider too, but only one that keeps a key: a
  // preferred local server is honoured here.
  const preferred = await api.aiDefaultProvider();
  if (preferred) return withModel({ provider: preferred, how: 'preferred', configured: 1 }, await api.aiProviderModelGet(preferred));
  const active = await api.aiActiveProvider();
  if (active) {
    return withModel({ provider: active.provider, how: active.from_default ? 'preferred' : 'configured', configured: active.configured_count }, active.model);
  }
  const found = (await api.aiProviders().catch(() => [])).find((p) => localServers.includes(p.id) && p.auto_detected);
  if (!found) return null;
  return withModel({ provider: found.id, how: 'local', configured: 1 }, await api.aiProviderModelGet(found.id));
}

/** No model is sent where the provider answers with its own default. */
function withModel(choice: AiChoice, model: string): AiChoice {
  return model ? { ...choice, model } : choice;
}

/** The chosen provider and model, or null when no provider is ready. */
export async function chosenAiAsk(): Promise<AiAsk | null> {
  const choice = await chosenAiChoice();
  if (!choice) return null;
  return choice.model ? { provider: choice.provider, model: choice.model } : { provider: choice.provider };
}

export async function resolveAiAsk(): Promise<AiAsk> {
  const ask = await chosenAiAsk();
  if (!ask) throw noAiProvider;
  return ask;
}

/** The choice in one sentence, for Settings → AI. */
export function choiceText(choice: AiChoice, display: string): string {
  const why =
    choice.how === 'preferred'
      ? 'your preferred provider'
      : choice.how === 'local'
        ? 'the local server found on this computer'
        : choice.configured > 1
          ? `one of ${choice.configured} configured providers, taken in turn`
          : 'the one configured provider';
  return `AI features without a provider of their own ask ${display}${choice.model ? ` (${choice.model})` : ''}: ${why}.`;
}

/** A commit message from its parts: the subject, then the body and the trailers, each after a blank line. */
export function joinMessage(subject: string, body = '', footers: string[] = []): string {
  return [subject.trim(), body.trim(), footers.join('\n').trim()].filter((p) => p !== '').join('\n\n');
}

/** How loud a finding's severity reads, in the badge tones the views share. */
export function findingTone(severity: string): 'danger' | 'warn' | 'neutral' {
  const s = severity.toLowerCase();
  return s === 'error' || s === 'high' || s === 'critical' ? 'danger' : s === 'warning' || s === 'medium' ? 'warn' : 'neutral';
}
