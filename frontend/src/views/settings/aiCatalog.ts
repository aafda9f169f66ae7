// What the AI settings share: the providers in their fixed order under both of their spellings
// (the commands' ids and the routing file's names), and how counts and money are shown.
import type { AiProviderDescriptor, AiProviderId, AiProviderKind } from '../../api/types';

export interface ProviderNames {
  id: AiProviderId;
  kind: AiProviderKind;
  display: string;
}

// The catalog order of every provider list of the program.
export const PROVIDERS: ProviderNames[] = [
  { id: 'zorvai_core', kind: 'zorv_ai_core', display: 'ZorvAI Core' },
  { id: 'openai', kind: 'open_ai', display: 'OpenAI Platform API' },
  { id: 'codex_local', kind: 'codex_local', display: 'Codex Local (ChatGPT subscription)' },
  { id: 'claude_local', kind: 'claude_local', display: 'Claude Local (Claude subscription)' },
  { id: 'grok_local', kind: 'grok_local', display: 'Grok Local (Grok subscription)' },
  { id: 'anthropic', kind: 'anthropic', display: 'Anthropic Claude API' },
  { id: 'grok', kind: 'grok', display: 'xAI Grok API' },
  { id: 'ollama', kind: 'ollama', display: 'Local Ollama' },
  { id: 'openrouter', kind: 'open_router', display: 'OpenRouter' },
  { id: 'gemini', kind: 'gemini', display: 'Google Gemini' },
  { id: 'mistral', kind: 'mistral', display: 'Mistral' },
  { id: 'lmstudio', kind: 'lm_studio', display: 'LM Studio' },
  { id: 'custom', kind: 'custom', display: 'Custom' },
  { id: 'azure_openai', kind: 'azure_open_ai', display: 'Azure OpenAI' },
];

export function providerById(id: string): ProviderNames | undefined {
  return PROVIDERS.find((p) => p.id === id);
}

export function providerByKind(kind: string): ProviderNames | undefined {
  return PROVIDERS.find((p) => p.kind === kind);
}

/** The name to show for a provider id or routing name; an unknown one as it came. */
export function providerLabel(idOrKind: string): string {
  return (providerById(idOrKind) ?? providerByKind(idOrKind))?.display ?? idOrKind;
}

export const AUTHENTICATION: Record<AiProviderDescriptor['authentication'], string> = {
  qvx_account_device: 'your Quillmoor account on this device',
  chat_gpt_session: 'the ChatGPT sign-in of the Codex client',
  cli_session: 'the sign-in of its own command-line client',
  provider_api_key: 'an API key',
  local_runtime: 'a server on this computer, no key',
};

export const BILLING: Record<AiProviderDescriptor['billing'], string> = {
  pay_by_zorv_credits: 'ZorvAI credits',
  chat_gpt_subscription: 'your ChatGPT subscription',
  provider_subscription: 'your subscription with the provider',
  provider_account: 'your account with the provider',
  local_compute: 'free, runs on this computer',
};

const grouped = new Intl.NumberFormat('en-US');

export function tokens(n: number): string {
  return grouped.format(n);
}

/** Dollars with cents; amounts under a cent keep four decimals so they do not read as zero. */
export function usd(n: number | null | undefined): string {
  if (n === null || n === undefined || !Number.isFinite(n)) return '—';
  const abs = Math.abs(n);
  const digits = abs > 0 && abs < 0.01 ? 4 : 2;
  return `${n < 0 ? '-' : ''}$${abs.toFixed(digits)}`;
}
