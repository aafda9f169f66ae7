import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { McpSecurityStatus } from '../../api/types';
import { native } from '../../test/fakeNative';
import { BridgePage, lookupLine } from './BridgePage';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const notRunning: McpSecurityStatus = {
  authenticated: false,
  browser_access: false,
  generation: 0,
  approval_expires_at: null,
  pending_action: null,
  smoke_mode: false,
};
const waiting = {
  id: 'a1',
  summary: 'run batch, in app',
  details: [
    { name: 'op.kind', value: 'fetch' },
    { name: 'paths[0]', value: '/home/u/code/app, in other' },
  ],
};

beforeEach(() => native.reset());

describe('bridge page', () => {
  it('tells a bridge that never started from one that listens with a waiting request and its details', async () => {
    let status = notRunning;
    native.on('mcp_security_status', () => status);
    render(<BridgePage />);
    const facts = await screen.findByLabelText('AI tool bridge');
    expect(facts.textContent).toContain('Not running');
    expect(facts.textContent).toContain('always refused');
    expect(facts.textContent).toContain('no request');
    expect(screen.queryByRole('alert')).toBeNull();

    status = { ...notRunning, authenticated: true, generation: 1, approval_expires_at: '2026-12-19T15:01:00.5+00:00', pending_action: waiting };
    await waitFor(() => expect(native.listening('mcp::approval-required')).toBe(true));
    await act(async () => native.emit('mcp::approval-required', { path: '/run_batch', summary: waiting.summary, details: waiting.details }));
    await waitFor(() => expect(facts.textContent).toContain('Listening'));
    expect(facts.textContent).toContain('run batch, in app');
    expect(facts.textContent).toContain('one request approved, until');
    const details = screen.getByLabelText('Request details');
    expect(within(details).getByText('/home/u/code/app, in other')).toBeTruthy();
  });

  it('shows where a client connects and where each token is kept, never a token', async () => {
    const place = (access: string, header: string, item: string) => ({
      access,
      header,
      vault_item: item,
      keyring_attributes: [
        { name: 'protocol', value: 'qvx-sec' },
        { name: 'host', value: 'vault' },
        { name: 'path', value: item },
        { name: 'user', value: 'quillmoor' },
      ],
    });
    const tokens = [
      place('read', 'Authorization: Bearer', 'mcp-session-read'),
      place('write', 'x-qvx-capability:', 'mcp-session-write'),
      place('approval', 'x-qvx-user-approval:', 'mcp-single-use-approval'),
    ] as McpSecurityStatus['tokens'];
    native.on('mcp_security_status', () => ({ ...notRunning, authenticated: true, generation: 1, address: '127.0.0.1:40123', tokens }));
    render(<BridgePage />);
    const connection = await screen.findByLabelText('Connecting a local AI tool');
    expect(connection.textContent).toContain('http://127.0.0.1:40123');
    const read = within(connection).getByLabelText('Read token');
    expect(read.textContent).toContain('Authorization: Bearer <token>');
    expect(read.textContent).toContain('secret-tool lookup protocol qvx-sec host vault path mcp-session-read user quillmoor');
    expect(within(connection).getByLabelText('Write token').textContent).toContain('x-qvx-capability: <token>');
    expect(within(connection).getByLabelText('Approval token').textContent).toContain('path mcp-single-use-approval');
    expect(within(connection).getByRole('button', { name: 'Copy the read token lookup' })).toBeTruthy();
    // A route to call with the read token's header, the token fetched when the line runs.
    const tryIt = within(connection).getByLabelText('A request to try');
    expect(tryIt.querySelector('code')!.textContent).toBe(
      'curl -H "Authorization: Bearer $(secret-tool lookup protocol qvx-sec host vault path mcp-session-read user quillmoor)" http://127.0.0.1:40123/repos',
    );
    expect(within(tryIt).getByRole('button', { name: 'Copy the request' })).toBeTruthy();
  });

  it('quotes an attribute the shell would split or expand', () => {
    const line = lookupLine({
      access: 'read',
      header: 'Authorization: Bearer',
      vault_item: 'x',
      keyring_attributes: [
        { name: 'path', value: "a b's $HOME" },
        { name: 'user', value: 'quillmoor' },
      ],
    });
    expect(line).toBe("secret-tool lookup path 'a b'\\''s $HOME' user quillmoor");
  });

  it('warns while smoke mode approves requests without the user', async () => {
    native.on('mcp_security_status', () => ({ ...notRunning, authenticated: true, smoke_mode: true }));
    render(<BridgePage />);
    expect((await screen.findByRole('alert')).textContent).toContain('Smoke mode is on');
  });

  it('shows why the status could not be read, and reads it again on request', async () => {
    let fail = true;
    native.on('mcp_security_status', () => {
      if (fail) throw 'the bridge state is not available';
      return notRunning;
    });
    render(<BridgePage />);
    expect(await screen.findByText('the bridge state is not available')).toBeTruthy();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Refresh bridge status' }));
    expect((await screen.findByLabelText('AI tool bridge')).textContent).toContain('Not running');
  });

  it('approves the waiting request by its id, and shows a refused approval', async () => {
    let status: McpSecurityStatus = { ...notRunning, authenticated: true, pending_action: waiting };
    const grants: unknown[] = [];
    native.on('mcp_security_status', () => status);
    native.on('mcp_destructive_approval_grant', (args) => {
      grants.push(args);
      if (grants.length === 1) throw 'invalid argument: That AI tool request is no longer waiting.';
      status = { ...status, pending_action: null, approval_expires_at: '2026-12-19T15:01:00Z' };
      return status;
    });
    render(<BridgePage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Approve this request' }));
    expect(await screen.findByText(/That AI tool request is no longer waiting/)).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Approve this request' }));
    await waitFor(() => expect(screen.getByLabelText('AI tool bridge').textContent).toContain('one request approved'));
    expect(screen.queryByLabelText('Request details')).toBeNull();
    expect(grants).toEqual([
      { confirmed: true, actionId: 'a1' },
      { confirmed: true, actionId: 'a1' },
    ]);
  });

  it('denies without telling the native side, until another request waits', async () => {
    let status: McpSecurityStatus = { ...notRunning, authenticated: true, pending_action: waiting };
    native.on('mcp_security_status', () => status);
    render(<BridgePage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Deny' }));
    expect(screen.queryByLabelText('Waiting request')).toBeNull();
    expect(native.callsOf('mcp_destructive_approval_grant')).toEqual([]);

    status = { ...status, pending_action: { id: 'b2', summary: 'push, in app', details: [{ name: 'path', value: '/r/app' }] } };
    await act(async () => native.emit('mcp::approval-required', { path: '/push', summary: 'push, in app', details: [] }));
    expect(await screen.findByLabelText('Waiting request')).toBeTruthy();
  });
});
