import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { detectionText, ForgejoDetectButton } from './ForgejoDetect';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function Host() {
  const [host, setHost] = useState('');
  return (
    <>
      <input aria-label="Host" value={host} onChange={(e) => setHost(e.target.value)} />
      <ForgejoDetectButton host={host} />
    </>
  );
}

beforeEach(() => native.reset());

describe('detecting a Gitea or Forgejo server', () => {
  it.each([
    [{ kind: 'forgejo', version: '7.0.1+gitea-1.21', is_forgejo: true }, 'git.home.test runs Forgejo 7.0.1+gitea-1.21.'],
    [{ kind: 'gitea', version: '1.22.0', is_forgejo: false }, 'git.home.test runs Gitea 1.22.0.'],
    [{ kind: 'gitea', version: '', is_forgejo: false }, 'git.home.test answered without a version; it counts as Gitea.'],
  ])('words %o', (d, text) => expect(detectionText('git.home.test', d)).toBe(text));

  it('asks for the trimmed host and shows the answer until another host is typed', async () => {
    native.answer({ multiforge_forgejo_detect: { kind: 'forgejo', version: '7.0.1', is_forgejo: true } });
    render(<Host />);
    const detect = screen.getByRole('button', { name: 'Detect the server' }) as HTMLButtonElement;
    expect(detect.disabled).toBe(true);
    await userEvent.type(screen.getByLabelText('Host'), ' git.home.test ');
    await userEvent.click(detect);
    expect((await screen.findByRole('status')).textContent).toBe('git.home.test runs Forgejo 7.0.1.');
    expect(native.callsOf('multiforge_forgejo_detect')).toEqual([{ host: 'git.home.test' }]);
    await userEvent.type(screen.getByLabelText('Host'), 'x');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows why a server could not be asked', async () => {
    native.on('multiforge_forgejo_detect', () => Promise.reject('forgejo detect: connection refused'));
    render(<Host />);
    await userEvent.type(screen.getByLabelText('Host'), 'nowhere.test');
    await userEvent.click(screen.getByRole('button', { name: 'Detect the server' }));
    await waitFor(() => expect(screen.getByText(/forgejo detect: connection refused Check the host name/)).toBeTruthy());
  });
});
