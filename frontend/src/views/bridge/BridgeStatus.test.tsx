import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { McpSecurityStatus } from '../../api/types';
import { native } from '../../test/fakeNative';
import { BridgeStatus } from './BridgeStatus';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const notRunning: McpSecurityStatus = {
  authenticated: false,
  browser_access: false,
  generation: 0,
  approval_expires_at: null,
  pending_action: null,
};

beforeEach(() => native.reset());

describe('bridge status', () => {
  it('tells a bridge that never started from one that listens with a waiting request', async () => {
    let status = notRunning;
    native.on('mcp_security_status', () => status);
    render(<BridgeStatus />);
    const facts = await screen.findByLabelText('AI tool bridge');
    expect(facts.textContent).toContain('Not running');
    expect(facts.textContent).toContain('always refused');
    expect(facts.textContent).toContain('no request');

    status = {
      ...notRunning,
      authenticated: true,
      generation: 1,
      approval_expires_at: '2026-12-19T15:01:00.5+00:00',
      pending_action: { id: 'x', summary: 'stash drop, in proj' },
    };
    await waitFor(() => expect(native.listening('mcp::approval-required')).toBe(true));
    await act(async () => native.emit('mcp::approval-required', { path: '/stash/drop', summary: 'stash drop, in proj' }));
    await waitFor(() => expect(facts.textContent).toContain('Listening on this computer only'));
    expect(within(facts).getByText('stash drop, in proj')).toBeTruthy();
    expect(facts.textContent).toContain('one request approved, until');
  });

  it('shows why the status could not be read, and reads it again on request', async () => {
    let fail = true;
    native.on('mcp_security_status', () => {
      if (fail) throw 'the bridge state is not available';
      return notRunning;
    });
    render(<BridgeStatus />);
    expect(await screen.findByText('the bridge state is not available')).toBeTruthy();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Refresh bridge status' }));
    expect((await screen.findByLabelText('AI tool bridge')).textContent).toContain('Not running');
  });

  it('approves the waiting request by its id, and shows a refused approval', async () => {
    let status: McpSecurityStatus = { ...notRunning, authenticated: true, pending_action: { id: 'a1', summary: 'run batch' } };
    const grants: unknown[] = [];
    native.on('mcp_security_status', () => status);
    native.on('mcp_destructive_approval_grant', (args) => {
      grants.push(args);
      if (grants.length === 1) throw 'no destructive request is waiting for approval';
      status = { ...status, pending_action: null, approval_expires_at: '2026-12-19T15:01:00Z' };
      return status;
    });
    render(<BridgeStatus />);
    await userEvent.click(await screen.findByRole('button', { name: 'Approve this request' }));
    expect(await screen.findByText('no destructive request is waiting for approval')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Approve this request' }));
    await waitFor(() => expect(screen.getByLabelText('AI tool bridge').textContent).toContain('one request approved'));
    expect(grants).toEqual([
      { confirmed: true, actionId: 'a1' },
      { confirmed: true, actionId: 'a1' },
    ]);
  });
});
