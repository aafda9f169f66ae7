// The provider and model the AI writing features ask: the provider the user prefers (Settings → AI)
// with the model chosen for it there.
import { api } from './commands';
import type { AiAsk } from './types';

export const noAiProvider = 'No AI provider is chosen yet: pick one and add its key in Settings → AI.';

/** The chosen provider and model, or null when no provider is chosen. */
export async function chosenAiAsk(): Promise<AiAsk | null> {
  const provider = await api.aiDefaultProvider();
  if (!provider) return null;
  const model = await api.aiProviderModelGet(provider);
  return model ? { provider, model } : { provider };
}

export async function resolveAiAsk(): Promise<AiAsk> {
  const ask = await chosenAiAsk();
  if (!ask) throw noAiProvider;
  return ask;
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
