import { afterEach, describe, expect, it, vi } from 'vitest';
import { native } from '../test/fakeNative';
import { choiceText, chosenAiChoice, noAiProvider, resolveAiAsk } from './aiAsk';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);

afterEach(() => native.reset());

const provider = (id: string, auto_detected: boolean) => ({ id, display: id, auto_detected });

describe('the provider the AI buttons ask', () => {
  it.each([
    [
      'the preferred provider first, a local server included (the native choice never takes one)',
      { ai_default_provider_get: 'ollama', ai_provider_model_get: 'llama3', ai_active_provider_resolve: null },
      { provider: 'ollama', model: 'llama3', how: 'preferred' },
    ],
    [
      'else the one the native side picks among the configured providers',
      {
        ai_default_provider_get: null,
        ai_active_provider_resolve: { provider: 'anthropic', model: 'claude-haiku-4-5', from_default: false, configured_count: 2 },
      },
      { provider: 'anthropic', model: 'claude-haiku-4-5', how: 'configured', configured: 2 },
    ],
    [
      'else a local server that answers now, with the model saved for it',
      {
        ai_default_provider_get: null,
        ai_active_provider_resolve: null,
        ai_providers_list: [provider('openai', false), provider('ollama', true)],
        ai_provider_model_get: 'llama3',
      },
      { provider: 'ollama', model: 'llama3', how: 'local' },
    ],
  ])('%s', async (_name, answers, want) => {
    native.answer(answers);
    expect(await chosenAiChoice()).toMatchObject(want);
  });

  it('says where to set one up when none is ready, and the native choice is asked for it', async () => {
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null, ai_providers_list: [provider('ollama', false)] });
    expect(await chosenAiChoice()).toBeNull();
    await expect(resolveAiAsk()).rejects.toBe(noAiProvider);
    expect(native.callsOf('ai_active_provider_resolve').length).toBe(2);
  });

  it('sends no model where the provider uses its own default', async () => {
    native.answer({ ai_default_provider_get: 'openai', ai_provider_model_get: '' });
    expect(await resolveAiAsk()).toEqual({ provider: 'openai' });
  });

  it('tells in Settings which provider answers and why', () => {
    expect(choiceText({ provider: 'anthropic', model: 'm', how: 'configured', configured: 3 }, 'Anthropic')).toBe(
      'AI features without a provider of their own ask Anthropic (m): one of 3 configured providers, taken in turn.',
    );
    expect(choiceText({ provider: 'ollama', model: 'llama3', how: 'local', configured: 1 }, 'Ollama')).toBe(
      'AI features without a provider of their own ask Ollama (llama3): the local server found on this computer.',
    );
  });
});
