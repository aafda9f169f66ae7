// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { DayReportDialog } from './DayReportDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

describe('the day reports', () => {
  it('writes the standup with the chosen provider and shows either layout', async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: 'gpt-test',
      ai_standup_generate: {
        did_yesterday: ['[alpha] Fix the parser'],
        doing_today: [],
        blocked_by: [],
        slack_block: '*Yesterday*\n- [alpha] Fix the parser\n',
        linear_block: '## Yesterday\n- [alpha] Fix the parser\n',
        used_provider: null,
      },
    });
    render(<DayReportDialog kind="standup" onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Write the standup' }));
    expect((await screen.findByLabelText('Report text')).textContent).toBe('*Yesterday*\n- [alpha] Fix the parser\n');
    expect(native.callsOf('ai_standup_generate')).toEqual([{ req: { provider: 'openai', model: 'gpt-test' } }]);
    expect(screen.getByText('Made on this computer from your commits and working trees.')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Markdown'));
    expect(screen.getByLabelText('Report text').textContent).toBe('## Yesterday\n- [alpha] Fix the parser\n');
  });

  it('writes the digest without a provider, says who polished it, and shows the error text', async () => {
    let calls = 0;
    native.answer({
      ai_default_provider_get: null,
      ai_active_provider_resolve: null,
      ai_providers_list: [],
      ai_eod_digest: () => {
        calls += 1;
        if (calls === 2) throw 'invalid argument: unknown provider';
        return { shipped: [], pending_review: [], failed_ci: [], markdown: '# End of Day\n', used_provider: 'ollama' };
      },
    });
    render(<DayReportDialog kind="eod" onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Write the digest' }));
    expect((await screen.findByLabelText('Report text')).textContent).toBe('# End of Day\n');
    expect(native.callsOf('ai_eod_digest')).toEqual([{ req: {} }]);
    expect(screen.getByText(/Polished by ollama/)).toBeTruthy();
    expect(screen.queryByRole('radiogroup')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Write it again' }));
    expect(await screen.findByText(/unknown provider/)).toBeTruthy();
  });
});
