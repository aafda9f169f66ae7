import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { McpSecurityStatus } from '../../api/types';
import { native } from '../../test/fakeNative';
import ApprovalPrompt from './ApprovalPrompt';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const idle: McpSecurityStatus = {
  authenticated: true,
  browser_access: false,
  generation: 1,
  approval_expires_at: null,
  pending_action: null,
  smoke_mode: false,
};
const alphaDetails = [
  { name: 'op.kind', value: 'fetch' },
  { name: 'paths[0]', value: '/home/u/code/alpha, in beta' },
];
const waiting: McpSecurityStatus = {
  ...idle,
  pending_action: { id: 'a1b2', summary: 'run batch, in alpha', details: alphaDetails },
};

async function announce(path = '/run_batch', summary = 'run batch, in alpha', details = alphaDetails) {
  await waitFor(() => expect(native.listening('mcp::approval-required')).toBe(true));
  await act(async () => native.emit('mcp::approval-required', { path, summary, details }));
}

beforeEach(() => native.reset());

describe('approval prompt', () => {
  it('shows the waiting request and approves exactly its id', async () => {
    let status = idle;
    native.on('mcp_security_status', () => status);
    native.on('mcp_destructive_approval_grant', () => ({ ...idle, approval_expires_at: '2026-12-19T15:01:00+00:00' }));
    render(<ApprovalPrompt />);
    expect(screen.queryByRole('dialog')).toBeNull();

    status = waiting;
    await announce();
    const dialog = await screen.findByRole('dialog', { name: 'Approve an AI tool request' });
    expect(dialog.textContent).toContain('run batch, in alpha');
    expect(dialog.textContent).toContain('/run_batch');
    // The whole path, even where the summary's last name would mislead.
    const details = within(dialog).getByLabelText('Request details');
    expect(within(details).getByText('paths[0]')).toBeTruthy();
    expect(within(details).getByText('/home/u/code/alpha, in beta')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Approve' }));
    expect(native.callsOf('mcp_destructive_approval_grant')).toEqual([{ confirmed: true, actionId: 'a1b2' }]);
    expect((await screen.findByRole('status')).textContent).toContain('Approved: run batch, in alpha');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows no path beside a request that replaced the announced one', async () => {
    native.on('mcp_security_status', () => ({
      ...idle,
      pending_action: { id: 'c3', summary: 'stash drop, in beta', details: [{ name: 'path', value: '/r/beta' }] },
    }));
    render(<ApprovalPrompt />);
    await announce('/run_batch', 'run batch, in alpha');
    const dialog = await screen.findByRole('dialog', { name: 'Approve an AI tool request' });
    expect(dialog.textContent).toContain('stash drop, in beta');
    expect(dialog.textContent).not.toContain('/run_batch');
  });

  it('denies without telling the native side anything', async () => {
    native.on('mcp_security_status', () => waiting);
    render(<ApprovalPrompt />);
    // A request that already waits when the window opens is offered too.
    await screen.findByRole('dialog');
    await userEvent.click(screen.getByRole('button', { name: 'Deny' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(native.callsOf('mcp_destructive_approval_grant')).toEqual([]);
  });

  it('shows the refusal of the grant and keeps the prompt open', async () => {
    native.on('mcp_security_status', () => waiting);
    native.on('mcp_destructive_approval_grant', () => {
      throw 'invalid argument: That AI tool request is no longer waiting. Ask the tool to send it again, then approve it here.';
    });
    render(<ApprovalPrompt />);
    await userEvent.click(await screen.findByRole('button', { name: 'Approve' }));
    expect(await screen.findByText(/That AI tool request is no longer waiting/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Approve' })).toBeTruthy();
  });

  it('says so when an announced request is gone or its status cannot be read', async () => {
    let answer: () => McpSecurityStatus = () => idle;
    native.on('mcp_security_status', () => answer());
    render(<ApprovalPrompt />);
    await announce();
    expect((await screen.findByRole('alert')).textContent).toContain('no longer waiting');
    answer = () => {
      throw 'the bridge state is not available';
    };
    await announce();
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toContain(
        'The waiting AI tool request could not be read: the bridge state is not available',
      ),
    );
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
