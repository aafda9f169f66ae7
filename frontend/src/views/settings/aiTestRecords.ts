// Records the AI settings tests share, built from the provider catalog with only the fields a
// case cares about changed.
import type { AiAuditEntry, AiProviderDescriptor, BudgetStatus, ProviderModelCatalogEntry } from '../../api/types';
import { PROVIDERS } from './aiCatalog';
import { DEFAULT_LIMITS } from './AiBudgetSection';

const KEYLESS = ['zorvai_core', 'codex_local', 'claude_local', 'grok_local', 'ollama', 'lmstudio'];
const OPTIONS: Record<string, string[]> = {
  openai: ['gpt-5.6', 'gpt-5.6-terra', 'gpt-5.6-luna', 'gpt-5.4-mini', 'gpt-5.3-codex'],
  anthropic: ['claude-fable-5', 'claude-opus-4-8', 'claude-sonnet-5', 'claude-haiku-4-5'],
};
const DEFAULT_MODEL: Record<string, string> = { openai: 'gpt-5.6-luna', anthropic: 'claude-haiku-4-5', ollama: 'llama3.1:8b' };

export function descriptors(over: Partial<Record<string, Partial<AiProviderDescriptor>>> = {}): AiProviderDescriptor[] {
  return PROVIDERS.map((p, i) => ({
    id: p.id,
    display: p.display,
    kind: p.id,
    has_global_key: false,
    is_first_class: i < 9,
    default_model: DEFAULT_MODEL[p.id] ?? 'm',
    auto_detected: false,
    authentication: KEYLESS.includes(p.id) ? 'local_runtime' : 'provider_api_key',
    billing: KEYLESS.includes(p.id) ? 'local_compute' : 'provider_account',
    accepts_vault_key: !KEYLESS.includes(p.id),
    supports_reasoning_control: false,
    supports_speed_control: false,
    supports_temperature_control: true,
    ...over[p.id],
  }));
}

export function catalog(selected: Record<string, string> = {}): ProviderModelCatalogEntry[] {
  return PROVIDERS.map((p) => {
    const options = OPTIONS[p.id] ?? (['ollama', 'lmstudio', 'custom', 'azure_openai'].includes(p.id) ? [] : ['x']);
    return {
      id: p.id,
      display: p.display,
      options,
      selected: selected[p.id] ?? '',
      provider_default: DEFAULT_MODEL[p.id] ?? 'm',
      freeform: options.length === 0,
    };
  });
}

export function budgetStatus(over: Partial<BudgetStatus> = {}): BudgetStatus {
  return {
    limits: DEFAULT_LIMITS,
    today: { tokens: 0, usd: 0, calls: 0, per_repo_tokens: {} },
    session: { tokens: 0, usd: 0, calls: 0 },
    date: '2026-12-18',
    remaining_tokens_today: 2000000,
    remaining_usd_today: 20,
    soft_breached_tokens: false,
    soft_breached_usd: false,
    ...over,
  };
}

export function auditEntry(over: Partial<AiAuditEntry> = {}): AiAuditEntry {
  return {
    audit_id: 'a1',
    provider: 'openai',
    model: 'gpt-5.6-luna',
    feature: 'commit',
    repo: '/code/alpha',
    template_id: null,
    created_at: '2026-12-18T10:00:00Z',
    redaction: { total_matches: 0, by_pattern: {} },
    request: { model: 'gpt-5.6-luna', messages: [{ role: 'user', content: 'Describe this change' }] },
    response_text: 'Add the parser',
    usage: { prompt_tokens: 100, completion_tokens: 20, total_tokens: 120 },
    estimated_cost_usd: 0.0012,
    latency_ms: 850,
    outcome: 'success',
    error: null,
    ...over,
  };
}
