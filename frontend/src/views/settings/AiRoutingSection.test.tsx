import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoutingConfig } from '../../api/types';
import { native } from '../../test/fakeNative';
import { AiRoutingSection, cleanRouting } from './AiRoutingSection';
import { catalog } from './aiTestRecords';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const twoRules: RoutingConfig = {
  rules: [
    { feature: 'commit', provider: 'open_ai', model: 'gpt-5.6', note: null },
    { feature: 'review', provider: 'anthropic', model: 'claude-sonnet-5', note: 'long diffs' },
  ],
  fallback_chain: [
    { provider: 'mistral', model: 'mistral-small-2603', base_url: null },
    { provider: 'ollama', model: 'llama3.1:8b', base_url: 'http://127.0.0.1:11434' },
  ],
};

const saved = () => native.callsOf('ai_routing_set').map((c) => c.cfg as RoutingConfig);

beforeEach(() => {
  native.reset();
  native.answer({ ai_routing_get: { rules: [], fallback_chain: [] }, ai_provider_models_list: catalog() });
  native.on('ai_routing_set', (a) => a.cfg);
});

describe('routing rules', () => {
  it.each<[string, RoutingConfig, ReturnType<typeof cleanRouting>]>([
    [
      'trims texts and turns blank notes and addresses into none',
      {
        rules: [{ feature: ' commit ', provider: 'gemini', model: ' gemini-2.5-pro ', note: '  ' }],
        fallback_chain: [{ provider: 'custom', model: 'm', base_url: ' ' }],
      },
      {
        cfg: {
          rules: [{ feature: 'commit', provider: 'gemini', model: 'gemini-2.5-pro', note: null }],
          fallback_chain: [{ provider: 'custom', model: 'm', base_url: null }],
        },
      },
    ],
    ['refuses a rule without a feature', { rules: [{ feature: ' ', provider: 'open_ai', model: 'x' }], fallback_chain: [] }, { problem: 'Rule 1 needs the name of the feature it routes.' }],
    ['refuses a rule without a model', { rules: [twoRules.rules[0], { feature: 'b', provider: 'open_ai', model: '' }], fallback_chain: [] }, { problem: 'Rule 2 needs a model.' }],
    ['refuses a fallback without a model', { rules: [], fallback_chain: [{ provider: 'grok', model: ' ' }] }, { problem: 'Fallback 1 needs a model.' }],
  ])('cleanRouting %s', (_name, cfg, expected) => {
    expect(cleanRouting(cfg)).toEqual(expected);
  });

  it('adds a rule and a fallback and saves them', async () => {
    render(<AiRoutingSection />);
    expect(await screen.findByText('No rules: every feature uses its own provider.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Save routing' })).toHaveProperty('disabled', true);

    await userEvent.click(screen.getByRole('button', { name: 'Add rule' }));
    await userEvent.type(screen.getByLabelText('Feature of rule 1'), 'commit');
    const model = screen.getByLabelText('Model of rule 1') as HTMLInputElement;
    expect(model.value).toBe('gpt-5.6-luna');
    // A suggested model follows the provider; a typed one stays.
    await userEvent.selectOptions(screen.getByLabelText('Provider of rule 1'), 'Anthropic Claude API');
    expect(model.value).toBe('claude-haiku-4-5');
    await userEvent.clear(model);
    await userEvent.type(model, 'claude-sonnet-5');
    await userEvent.selectOptions(screen.getByLabelText('Provider of rule 1'), 'Google Gemini');
    expect(model.value).toBe('claude-sonnet-5');
    await userEvent.selectOptions(screen.getByLabelText('Provider of rule 1'), 'Anthropic Claude API');
    await userEvent.click(screen.getByRole('button', { name: 'Add fallback' }));
    await userEvent.selectOptions(screen.getByLabelText('Provider of fallback 1'), 'Local Ollama');
    expect((screen.getByLabelText('Model of fallback 1') as HTMLInputElement).value).toBe('llama3.1:8b');
    await userEvent.click(screen.getByRole('button', { name: 'Save routing' }));

    await waitFor(() =>
      expect(saved()).toEqual([
        {
          rules: [{ feature: 'commit', provider: 'anthropic', model: 'claude-sonnet-5', note: null }],
          fallback_chain: [{ provider: 'ollama', model: 'llama3.1:8b', base_url: null }],
        },
      ]),
    );
    expect(await screen.findByText('Routing saved.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Save routing' })).toHaveProperty('disabled', true);
  });

  it('reorders and removes rows, and discards unsaved changes', async () => {
    native.answer({ ai_routing_get: twoRules });
    render(<AiRoutingSection />);
    await userEvent.click(await screen.findByRole('button', { name: 'Move rule 2 up' }));
    expect((screen.getByLabelText('Feature of rule 1') as HTMLInputElement).value).toBe('review');
    expect(screen.getByRole('button', { name: 'Move rule 1 up' })).toHaveProperty('disabled', true);
    await userEvent.click(screen.getByRole('button', { name: 'Move fallback 1 down' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove fallback 1' }));

    await userEvent.click(screen.getByRole('button', { name: 'Discard changes' }));
    expect((screen.getByLabelText('Feature of rule 1') as HTMLInputElement).value).toBe('commit');
    expect(within(screen.getByRole('table', { name: 'Fallback chain' })).getAllByRole('row')).toHaveLength(3);

    await userEvent.click(screen.getByRole('button', { name: 'Move rule 2 up' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove fallback 1' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save routing' }));
    await waitFor(() =>
      expect(saved()).toEqual([{ rules: [twoRules.rules[1], twoRules.rules[0]], fallback_chain: [twoRules.fallback_chain[1]] }]),
    );
  });

  it('keeps the edits and shows the refusal when the chain may not be saved, and checks locally before sending', async () => {
    native.on('ai_routing_set', () => {
      throw 'invalid argument: ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be used as an automatic fallback';
    });
    render(<AiRoutingSection />);
    await userEvent.click(await screen.findByRole('button', { name: 'Add rule' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save routing' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Rule 1 needs the name of the feature it routes.');
    expect(saved()).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Remove rule 1' }));

    await userEvent.click(screen.getByRole('button', { name: 'Add fallback' }));
    await userEvent.selectOptions(screen.getByLabelText('Provider of fallback 1'), 'ZorvAI Core');
    await userEvent.click(screen.getByRole('button', { name: 'Save routing' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'invalid argument: ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be used as an automatic fallback Nothing was saved; change the rules and save again.',
    );
    expect((screen.getByLabelText('Provider of fallback 1') as HTMLSelectElement).value).toBe('zorv_ai_core');
  });

  it('shows the routing file failure with a way to read it again', async () => {
    let fail = true;
    native.on('ai_routing_get', () => {
      if (fail) throw 'routing.toml parse: expected a table';
      return twoRules;
    });
    render(<AiRoutingSection />);
    expect((await screen.findByRole('alert')).textContent).toBe('routing.toml parse: expected a table');
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Read again' }));
    expect(((await screen.findByLabelText('Feature of rule 2')) as HTMLInputElement).value).toBe('review');
  });
});

describe('route check', () => {
  it.each([
    [{ provider: 'anthropic', model: 'claude-sonnet-5', base_url: null, rule_matched: 'Review' }, 'review goes to Anthropic Claude API, model claude-sonnet-5, by the rule for "Review".'],
    [{ provider: 'openai', model: 'gpt-5.6-luna', base_url: null, rule_matched: null }, 'No rule for review: OpenAI Platform API, model gpt-5.6-luna.'],
  ])('answers %j as a sentence', async (answer, sentence) => {
    native.answer({ ai_routing_resolve: answer });
    render(<AiRoutingSection />);
    await userEvent.type(await screen.findByLabelText('Feature to check'), ' review ');
    await userEvent.click(screen.getByRole('button', { name: 'Check' }));
    expect(await screen.findByText(sentence)).toBeTruthy();
    expect(native.callsOf('ai_routing_resolve')).toEqual([
      { req: { feature: 'review', default_provider: 'openai', default_model: 'gpt-5.6-luna', default_base_url: null } },
    ]);
  });

  it('shows the refusal of the check', async () => {
    native.on('ai_routing_resolve', () => {
      throw 'invalid argument: unknown provider `x`';
    });
    render(<AiRoutingSection />);
    await userEvent.click(await screen.findByRole('button', { name: 'Check' }));
    expect((await screen.findByRole('alert')).textContent).toBe('invalid argument: unknown provider `x`');
  });
});

describe('removing a row from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'the last of two rules', cfg: twoRules, gone: 'Remove rule 2', lands: () => screen.getByRole('button', { name: 'Remove rule 1' }) },
    { what: 'the last of two fallbacks', cfg: twoRules, gone: 'Remove fallback 2', lands: () => screen.getByRole('button', { name: 'Remove fallback 1' }) },
    { what: 'the only rule', cfg: { ...twoRules, rules: twoRules.rules.slice(0, 1) }, gone: 'Remove rule 1', lands: () => screen.getByRole('button', { name: 'Add rule' }) },
  ])('removing $what lands on the ✕ of the row before or on Add, not on the page', async ({ cfg, gone, lands }) => {
    native.answer({ ai_routing_get: cfg });
    render(<AiRoutingSection />);
    await removeLandsOn(await screen.findByRole('button', { name: gone }), lands);
  });
});
