import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SchemeRecommendation } from '../../api/types';
import { native } from '../../test/fakeNative';
import { SchemeCheck } from './SchemeCheck';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const toSsh: SchemeRecommendation = {
  recommended: 'ssh',
  current: 'https',
  reason: 'ssh-agent has a key loaded and no git credential helper is configured. SSH avoids password prompts.',
  suggested_url: 'git@host.test:team/app',
};

beforeEach(() => native.reset());

async function check(url: string, onUse = vi.fn()) {
  render(<SchemeCheck onUse={onUse} />);
  await userEvent.type(screen.getByLabelText(/Another address/), url);
  await userEvent.click(screen.getByRole('button', { name: 'Check' }));
  return onUse;
}

describe('checking an address’s scheme', () => {
  it('sends the address as typed, shows the recommendation and its reason, and offers the suggested address as origin', async () => {
    native.answer({ multiforge_remote_scheme_recommend: toSsh });
    const onUse = await check(' https://host.test/team/app');
    const card = await screen.findByRole('status', { name: 'Recommended scheme' });
    expect(native.callsOf('multiforge_remote_scheme_recommend')).toEqual([{ remoteUrl: ' https://host.test/team/app' }]);
    expect(card.textContent).toContain('SSH recommended.');
    expect(card.textContent).toContain('SSH avoids password prompts.');
    expect(card.textContent).toContain('git@host.test:team/app');
    await userEvent.click(within(card).getByRole('button', { name: 'Use as origin' }));
    expect(onUse).toHaveBeenCalledWith('ssh', 'git@host.test:team/app');
  });

  it.each<[string, SchemeRecommendation, string]>([
    ['no reason to change', { ...toSsh, recommended: 'https', current: 'https', suggested_url: null }, 'Keep HTTPS.'],
    ['an address that cannot be rewritten', { ...toSsh, current: 'unknown', suggested_url: '' }, 'cannot be written over SSH'],
  ])('shows %s without a dead button', async (_n, advice, text) => {
    native.answer({ multiforge_remote_scheme_recommend: advice });
    await check('/srv/git/app.git');
    const card = await screen.findByRole('status', { name: 'Recommended scheme' });
    expect(card.textContent).toContain(text);
    expect(within(card).queryByRole('button')).toBeNull();
  });

  it('shows the error text', async () => {
    native.on('multiforge_remote_scheme_recommend', () => Promise.reject('invalid argument: remoteUrl'));
    await check('x');
    expect(await screen.findByText('invalid argument: remoteUrl')).toBeTruthy();
  });
});
