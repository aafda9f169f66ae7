import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { AiAuditSection } from './AiAuditSection';
import { auditEntry } from './aiTestRecords';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const entries = [
  auditEntry(),
  auditEntry({
    audit_id: 'a2',
    provider: 'anthropic',
    model: 'claude-haiku-4-5',
    feature: 'review',
    repo: null,
    outcome: 'error',
    error: 'http 529: overloaded',
    response_text: null,
    usage: null,
    latency_ms: null,
    estimated_cost_usd: 0,
    redaction: { total_matches: 2, by_pattern: { aws_secret: 1, github_token: 1 } },
    request: {
      model: 'claude-haiku-4-5',
      messages: [
        { role: 'system', content: 'You review diffs.' },
        { role: 'user', content: '+API_TOKEN=[REDACTED:github_token]' },
      ],
    },
  }),
  auditEntry({ audit_id: 'a3', outcome: 'blocked', error: 'budget exceeded: over the daily limit', usage: null }),
];

beforeEach(() => {
  native.reset();
  native.answer({ ai_audit_recent: entries });
});

describe('past AI requests', () => {
  it('lists the entries in the order given with their outcome, tokens, cost and time', async () => {
    render(<AiAuditSection />);
    const table = await screen.findByRole('table', { name: 'Past AI requests' });
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows).toHaveLength(3);
    const first = within(rows[0]);
    expect(first.getByText('OpenAI Platform API')).toBeTruthy();
    expect(first.getByText('alpha')).toBeTruthy();
    expect(first.getByText('Answered')).toBeTruthy();
    expect(first.getByText('120')).toBeTruthy();
    expect(first.getByText('$0.0012')).toBeTruthy();
    expect(first.getByText('850 ms')).toBeTruthy();
    expect(within(rows[1]).getByText('Failed')).toBeTruthy();
    expect(within(rows[2]).getByText('Refused by a limit')).toBeTruthy();
    expect(native.callsOf('ai_audit_recent')).toEqual([{ limit: 50 }]);
  });

  it('opens a row to the redacted messages, the error and what was replaced', async () => {
    render(<AiAuditSection />);
    const table = await screen.findByRole('table', { name: 'Past AI requests' });
    const failed = within(within(table).getAllByRole('row')[2]);
    await userEvent.click(failed.getByRole('button', { name: 'Details' }));
    const detail = within(screen.getByRole('group', { name: 'Request details' }));
    expect(detail.getByRole('alert').textContent).toBe('http 529: overloaded');
    expect(detail.getByText('You review diffs.')).toBeTruthy();
    expect(detail.getByText('+API_TOKEN=[REDACTED:github_token]')).toBeTruthy();
    expect(detail.getByText('2 secrets replaced (aws_secret: 1, github_token: 1)')).toBeTruthy();
    expect(detail.getByText('No answer was received.')).toBeTruthy();
    expect(failed.getByRole('button', { name: 'Hide' }).getAttribute('aria-expanded')).toBe('true');

    // One row open at a time.
    await userEvent.click(within(within(table).getAllByRole('row')[1]).getByRole('button', { name: 'Details' }));
    expect(screen.getAllByRole('group', { name: 'Request details' })).toHaveLength(1);
    expect(within(screen.getByRole('group', { name: 'Request details' })).getByText('Add the parser')).toBeTruthy();
  });

  it('asks for more when the first page is full, and says when there is nothing yet', async () => {
    const page = Array.from({ length: 50 }, (_, i) => auditEntry({ audit_id: `e${i}` }));
    native.on('ai_audit_recent', (a) => (a.limit === 50 ? page : [...page, auditEntry({ audit_id: 'older' })]));
    const { unmount } = render(<AiAuditSection />);
    await userEvent.click(await screen.findByRole('button', { name: 'Show more' }));
    await waitFor(() => expect(native.callsOf('ai_audit_recent')).toEqual([{ limit: 50 }, { limit: 200 }]));
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(52));
    expect(screen.queryByRole('button', { name: 'Show more' })).toBeNull();
    unmount();

    native.answer({ ai_audit_recent: [] });
    render(<AiAuditSection />);
    expect(await screen.findByText('No AI requests yet')).toBeTruthy();
  });

  it('shows why the log could not be read', async () => {
    native.on('ai_audit_recent', () => {
      throw 'Command ai_audit_recent is not available in this build yet';
    });
    render(<AiAuditSection />);
    expect((await screen.findByRole('alert')).textContent).toBe('Command ai_audit_recent is not available in this build yet');
  });
});
