import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../test/fakeNative';
import { StoredBadge, useVaultLock, VaultLockNotice, type UnlockSecret } from './VaultLock';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);

let locked: boolean;
let idle: number;

beforeEach(() => {
  native.reset();
  locked = true;
  idle = 30;
  native.answer({
    idle_lock_get: () => ({ idle_lock_minutes: idle, vault_state: { locked, idle_minutes: idle, last_activity_ms: 1 } }),
  });
});

function Harness({ secrets, onUnlocked, stored = true }: { secrets: UnlockSecret[]; onUnlocked?: () => void; stored?: boolean }) {
  const vault = useVaultLock();
  return (
    <>
      <span aria-label="badge">
        <StoredBadge stored={stored} vault={vault} />
      </span>
      <VaultLockNotice vault={vault} secrets={secrets} onUnlocked={onUnlocked} />
    </>
  );
}

/** A secret whose store unlocks the vault, as a vault write does, recording what it was given. */
function secret(label: string, stored: string[]): UnlockSecret {
  return {
    label,
    store: async (value) => {
      stored.push(`${label}=${value}`);
      locked = false;
      return null;
    },
  };
}

describe('the locked-vault notice', () => {
  it('shows nothing while the vault is open', async () => {
    locked = false;
    render(<Harness secrets={[secret('Token', [])]} />);
    await waitFor(() => expect(within(screen.getByLabelText('badge')).getByText('configured')).toBeTruthy());
    expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull();
  });

  it('unlocks by storing the chosen secret again, then reads the state and lets the view reload', async () => {
    const stored: string[] = [];
    const onUnlocked = vi.fn();
    render(<Harness secrets={[secret('Webhook address', stored), secret('Bot or user token', stored)]} onUnlocked={onUnlocked} />);
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(notice.textContent).toContain('The vault locked itself after 30 minutes without use');
    expect(within(screen.getByLabelText('badge')).getByText('locked')).toBeTruthy();
    const unlock = within(notice).getByRole('button', { name: 'Unlock' }) as HTMLButtonElement;
    expect(unlock.disabled).toBe(true);

    await userEvent.selectOptions(within(notice).getByLabelText('Secret'), 'Bot or user token');
    await userEvent.type(within(notice).getByLabelText('Bot or user token'), 'xoxb-1');
    const before = native.callsOf('idle_lock_get').length;
    await userEvent.click(unlock);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    expect(stored).toEqual(['Bot or user token=xoxb-1']);
    expect(native.callsOf('idle_lock_get').length).toBe(before + 1);
    expect(onUnlocked).toHaveBeenCalledTimes(1);
    expect(within(screen.getByLabelText('badge')).getByText('configured')).toBeTruthy();
  });

  it('keeps the notice with the store’s refusal when the secret cannot be stored', async () => {
    render(
      <Harness
        secrets={[
          {
            label: 'Token',
            store: () => Promise.reject('QVX could not reach a Secret Service keyring'),
          },
        ]}
      />,
    );
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(within(notice).queryByLabelText('Secret')).toBeNull();
    await userEvent.type(within(notice).getByLabelText('Token'), 't');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect((await within(notice).findByRole('alert')).textContent).toBe('QVX could not reach a Secret Service keyring');
    expect(screen.getByRole('region', { name: 'Vault locked' })).toBeTruthy();
  });

  it('without a secret of the view to enter, says what unlocks it', async () => {
    idle = 0;
    render(<Harness secrets={[]} stored={false} />);
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(notice.textContent).toContain('The vault locked itself after going unused');
    expect(notice.textContent).toContain('Storing a secret again unlocks it.');
    expect(within(notice).queryByRole('form')).toBeNull();
    // Nothing stored: locked or not, there is nothing configured.
    expect(within(screen.getByLabelText('badge')).getByText('not configured')).toBeTruthy();
  });
});
