import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { AiProvidersSection } from './AiProvidersSection';
import { catalog, descriptors } from './aiTestRecords';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function mount() {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <AiProvidersSection />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

const row = async (name: string) => within(await screen.findByRole('listitem', { name }));

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig,
    discover_repos: [{ path: '/code/alpha', name: 'alpha', parent: '/code' }],
    repo_status: null,
    ai_providers_list: descriptors(),
    ai_provider_models_list: catalog(),
    ai_default_provider_get: null, ai_active_provider_resolve: null,
    ai_provider_endpoint_get: null,
  });
});

describe('the provider in use', () => {
  it('names the provider the AI buttons ask, and follows a key stored here', async () => {
    let stored = false;
    native.answer({
      ai_providers_list: () => descriptors({ openai: { has_global_key: stored } }),
      ai_active_provider_resolve: () => (stored ? { provider: 'openai', model: 'gpt-5.6-luna', from_default: false, configured_count: 1 } : null),
      ai_provider_key_set: () => {
        stored = true;
        return null;
      },
    });
    mount();
    const status = await screen.findByRole('status', { name: 'Provider in use' });
    await waitFor(() => expect(status.textContent).toContain('No AI provider is ready yet'));
    const openai = await row('OpenAI Platform API');
    expect(openai.queryByText('In use')).toBeNull();
    await userEvent.type(openai.getByLabelText('API key for OpenAI Platform API'), 'sk-test-1234');
    await userEvent.click(openai.getByRole('button', { name: 'Save key' }));
    await waitFor(() =>
      expect(status.textContent).toBe(
        'AI features without a provider of their own ask OpenAI Platform API (gpt-5.6-luna): the one configured provider.',
      ),
    );
    expect(openai.getByText('In use')).toBeTruthy();
  });
});

describe('provider keys', () => {
  it('stores a typed key for every repository, clears the field and shows the key as stored', async () => {
    let stored = false;
    native.answer({
      ai_providers_list: () => descriptors({ openai: { has_global_key: stored } }),
      ai_provider_key_set: () => {
        stored = true;
        return null;
      },
    });
    mount();
    const openai = await row('OpenAI Platform API');
    expect(openai.getByText('No key')).toBeTruthy();
    const field = openai.getByLabelText('API key for OpenAI Platform API') as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(openai.getByRole('button', { name: 'Save key' })).toHaveProperty('disabled', true);

    await userEvent.type(field, 'sk-test-1234');
    await userEvent.click(openai.getByRole('button', { name: 'Save key' }));
    await waitFor(() => expect(native.callsOf('ai_provider_key_set')).toEqual([{ provider: 'openai', repo: null, key: 'sk-test-1234' }]));
    expect(await openai.findByText('Key stored for every repository.')).toBeTruthy();
    expect(field.value).toBe('');
    expect(await openai.findByText('Key stored')).toBeTruthy();
    expect(document.body.innerHTML).not.toContain('sk-test-1234');
  });

  it('stores and removes a key for one repository only, removing only after a yes', async () => {
    native.answer({ ai_provider_key_set: null, ai_provider_key_remove: null });
    mount();
    const mistral = await row('Mistral');
    const scope = mistral.getByLabelText('Repositories the Mistral key is for');
    await within(scope).findByRole('option', { name: 'Only alpha' });
    await userEvent.selectOptions(scope, 'Only alpha');
    await userEvent.type(mistral.getByLabelText('API key for Mistral'), 'm-key');
    await userEvent.click(mistral.getByRole('button', { name: 'Save key' }));
    await waitFor(() => expect(native.callsOf('ai_provider_key_set')).toEqual([{ provider: 'mistral', repo: '/code/alpha', key: 'm-key' }]));
    expect(await mistral.findByText('Key stored for alpha.')).toBeTruthy();

    await userEvent.click(mistral.getByRole('button', { name: 'Remove key' }));
    expect(screen.getByRole('dialog').textContent).toContain('The key for every repository stays.');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('ai_provider_key_remove')).toHaveLength(0);
    await userEvent.click(mistral.getByRole('button', { name: 'Remove key' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove key' }));
    await waitFor(() => expect(native.callsOf('ai_provider_key_remove')).toEqual([{ provider: 'mistral', repo: '/code/alpha' }]));
  });

  it('keeps the typed key and says why when the keyring refuses it', async () => {
    native.on('ai_provider_key_set', () => {
      throw 'The desktop keyring is locked. Unlock it, then try again.';
    });
    mount();
    const gemini = await row('Google Gemini');
    await userEvent.type(gemini.getByLabelText('API key for Google Gemini'), 'g-key');
    await userEvent.click(gemini.getByRole('button', { name: 'Save key' }));
    expect((await gemini.findByRole('alert')).textContent).toBe(
      'The desktop keyring is locked. Unlock it, then try again. The key was not stored; the text you typed is kept so you can try again.',
    );
    expect((gemini.getByLabelText('API key for Google Gemini') as HTMLInputElement).value).toBe('g-key');
  });

  it('offers no key field to providers that sign in otherwise, and shows what was found', async () => {
    native.answer({
      ai_providers_list: descriptors({ claude_local: { auto_detected: true }, ollama: { auto_detected: false }, zorvai_core: { auto_detected: true } }),
      ai_default_provider_get: 'anthropic',
    });
    mount();
    for (const name of ['ZorvAI Core', 'Codex Local (ChatGPT subscription)', 'Local Ollama', 'LM Studio']) {
      expect((await row(name)).queryByLabelText(/API key for/)).toBeNull();
    }
    expect((await row('Claude Local (Claude subscription)')).getByText('Signed in')).toBeTruthy();
    expect((await row('Codex Local (ChatGPT subscription)')).getByText('Not ready')).toBeTruthy();
    expect((await row('Local Ollama')).getByText('Not found')).toBeTruthy();
    expect((await row('ZorvAI Core')).getByText('Available')).toBeTruthy();
    expect((await row('Anthropic Claude API')).getByText('Preferred')).toBeTruthy();
  });

  it('shows the failure of the provider list', async () => {
    native.on('ai_providers_list', () => {
      throw 'Command ai_providers_list is not available in this build yet';
    });
    mount();
    expect((await screen.findByRole('alert')).textContent).toBe('Command ai_providers_list is not available in this build yet');
  });
});

describe('model choice', () => {
  it('saves a model from the list and goes back to the default with the empty choice', async () => {
    native.on('ai_provider_model_set', (a) => {
      const req = a.req as { provider: string; model: string };
      return catalog({ [req.provider]: req.model }).find((m) => m.id === req.provider);
    });
    mount();
    const openai = await row('OpenAI Platform API');
    const pick = (await openai.findByLabelText('Model for OpenAI Platform API')) as HTMLSelectElement;
    expect(pick.value).toBe('');
    expect(within(pick).getByRole('option', { name: 'Default (gpt-5.6-luna)' })).toBeTruthy();
    await userEvent.selectOptions(pick, 'gpt-5.6');
    await waitFor(() => expect(native.callsOf('ai_provider_model_set')).toEqual([{ req: { provider: 'openai', model: 'gpt-5.6' } }]));
    expect(await openai.findByText('Model saved: gpt-5.6.')).toBeTruthy();
    expect(pick.value).toBe('gpt-5.6');

    await userEvent.selectOptions(pick, 'Default (gpt-5.6-luna)');
    await waitFor(() => expect(native.callsOf('ai_provider_model_set')[1]).toEqual({ req: { provider: 'openai', model: '' } }));
    expect(await openai.findByText('Back to the default model, gpt-5.6-luna.')).toBeTruthy();
  });

  it('takes any typed model where the provider has no list, trimmed, and keeps a hand-set one offered', async () => {
    native.answer({ ai_provider_models_list: catalog({ anthropic: 'claude-old-1' }) });
    native.on('ai_provider_model_set', (a) => {
      const req = a.req as { provider: string; model: string };
      return catalog({ [req.provider]: req.model }).find((m) => m.id === req.provider);
    });
    mount();
    const anthropic = await row('Anthropic Claude API');
    expect(((await anthropic.findByLabelText('Model for Anthropic Claude API')) as HTMLSelectElement).value).toBe('claude-old-1');

    const ollama = await row('Local Ollama');
    const field = (await ollama.findByLabelText('Model for Local Ollama')) as HTMLInputElement;
    expect(field.placeholder).toBe('llama3.1:8b');
    await userEvent.type(field, '  qwen3:14b {Enter}');
    await waitFor(() => expect(native.callsOf('ai_provider_model_set')).toEqual([{ req: { provider: 'ollama', model: 'qwen3:14b' } }]));
    expect(field.value).toBe('qwen3:14b');
    expect(ollama.getByRole('button', { name: 'Save model' })).toHaveProperty('disabled', true);
  });

  it('shows why a model was not saved', async () => {
    native.on('ai_provider_model_set', () => {
      throw 'io error: Read-only file system';
    });
    mount();
    const openai = await row('OpenAI Platform API');
    await userEvent.selectOptions(await openai.findByLabelText('Model for OpenAI Platform API'), 'gpt-5.4-mini');
    expect((await openai.findByRole('alert')).textContent).toBe('io error: Read-only file system');
  });
});

describe('provider addresses', () => {
  it('stores the address of the custom endpoint, and removes it when saved blank', async () => {
    native.answer({ ai_provider_endpoint_set: null });
    mount();
    const custom = await row('Custom');
    const field = (await custom.findByLabelText('Address for Custom')) as HTMLInputElement;
    await waitFor(() => expect(field.disabled).toBe(false));
    expect(field.placeholder).toBe('https://… (needed before it can answer)');
    expect(custom.getByRole('button', { name: 'Save address' })).toHaveProperty('disabled', true);
    await userEvent.type(field, 'https://llm.internal/v1');
    await userEvent.click(custom.getByRole('button', { name: 'Save address' }));
    await waitFor(() =>
      expect(native.callsOf('ai_provider_endpoint_set')).toEqual([{ provider: 'custom', endpoint: 'https://llm.internal/v1' }]),
    );
    expect(await custom.findByText('Address saved.')).toBeTruthy();
    expect(custom.getByRole('button', { name: 'Save address' })).toHaveProperty('disabled', true);

    await userEvent.clear(field);
    await userEvent.type(field, '   ');
    await userEvent.click(custom.getByRole('button', { name: 'Save address' }));
    await waitFor(() => expect(native.callsOf('ai_provider_endpoint_set')[1]).toEqual({ provider: 'custom', endpoint: null }));
    expect(await custom.findByText('Address removed: Custom cannot answer until one is set.')).toBeTruthy();
    expect(field.value).toBe('');
  });

  it('says the key was removed when the address moves to another server, and asks for it again', async () => {
    let keyed = true;
    native.answer({
      ai_providers_list: () => descriptors({ custom: { has_global_key: keyed } }),
      ai_provider_endpoint_get: (a: Record<string, unknown>) => (a.provider === 'custom' ? 'https://llm.a.test/v1' : null),
    });
    // The native side forgets a key saved for another server than the new address's.
    native.on('ai_provider_endpoint_set', (a: Record<string, unknown>) => {
      const removed = keyed && !String(a.endpoint).startsWith('https://llm.a.test/');
      if (removed) keyed = false;
      return removed;
    });
    native.on('ai_provider_key_set', () => {
      keyed = true;
      return null;
    });
    mount();
    const custom = await row('Custom');
    expect(await custom.findByText('Key stored')).toBeTruthy();
    const field = (await custom.findByLabelText('Address for Custom')) as HTMLInputElement;
    await waitFor(() => expect(field.value).toBe('https://llm.a.test/v1'));

    // Another path on the same server keeps the key.
    await userEvent.type(field, '/');
    await userEvent.click(custom.getByRole('button', { name: 'Save address' }));
    expect(await custom.findByText('Address saved.')).toBeTruthy();
    expect(custom.getByText('Key stored')).toBeTruthy();

    await userEvent.clear(field);
    await userEvent.type(field, 'https://llm.b.test/v1');
    await userEvent.click(custom.getByRole('button', { name: 'Save address' }));
    expect(
      await custom.findByText('Address saved. The saved key was for the old address, so it was removed: enter it again for the new one.'),
    ).toBeTruthy();
    expect(await custom.findByText('No key')).toBeTruthy();
    expect(custom.getByLabelText('API key for Custom').getAttribute('placeholder')).toBe('Paste the API key');

    // Entered again, it is stored for the new address; moved once more, the note of the stored key goes.
    await userEvent.type(custom.getByLabelText('API key for Custom'), 'sk-for-b');
    await userEvent.click(custom.getByRole('button', { name: 'Save key' }));
    expect(await custom.findByText('Key stored for every repository.')).toBeTruthy();
    expect(await custom.findByText('Key stored')).toBeTruthy();
    expect(native.callsOf('ai_provider_key_set')).toEqual([{ provider: 'custom', repo: null, key: 'sk-for-b' }]);
    await userEvent.clear(field);
    await userEvent.type(field, 'https://llm.c.test/v1');
    await userEvent.click(custom.getByRole('button', { name: 'Save address' }));
    expect(await custom.findByText('No key')).toBeTruthy();
    expect(custom.queryByText('Key stored for every repository.')).toBeNull();
  });

  it('shows the stored Azure address, offers none to providers with their own, and shows a refused save', async () => {
    native.on('ai_provider_endpoint_get', (a) => (a.provider === 'azure_openai' ? 'https://team.openai.azure.com' : null));
    native.on('ai_provider_endpoint_set', () => {
      throw 'io error: Read-only file system';
    });
    mount();
    const azure = await row('Azure OpenAI');
    const field = (await azure.findByLabelText('Address for Azure OpenAI')) as HTMLInputElement;
    await waitFor(() => expect(field.value).toBe('https://team.openai.azure.com'));
    expect((await row('OpenAI Platform API')).queryByLabelText(/Address for/)).toBeNull();
    expect(native.callsOf('ai_provider_endpoint_get').map((a) => a.provider).sort()).toEqual(['azure_openai', 'custom']);
    await userEvent.type(field, '/');
    await userEvent.click(azure.getByRole('button', { name: 'Save address' }));
    expect((await azure.findByRole('alert')).textContent).toBe('io error: Read-only file system');
    expect(field.value).toBe('https://team.openai.azure.com/');
  });
});

describe('LM Studio', () => {
  it.each([
    [true, 'An LM Studio server answers at http://127.0.0.1:1234.', 'Ready'],
    [false, 'No LM Studio server answered at http://127.0.0.1:1234. Start the server in LM Studio, then detect again.', 'Not found'],
  ])('detection answering %s says so', async (found, text, badge) => {
    native.answer({ ai_lmstudio_detect: found });
    mount();
    const lm = await row('LM Studio');
    await userEvent.click(lm.getByRole('button', { name: 'Detect LM Studio' }));
    expect(await lm.findByText(text)).toBeTruthy();
    expect(lm.getByText(badge)).toBeTruthy();
  });
});
