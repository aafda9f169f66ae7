import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { CreateAccount } from './CreateAccount';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const origin = 'https://account.zorvharbor.com';
const created = {
  status: 'email_verification_required',
  email: 'ada@example.test',
  message: '<b>Check</b> your inbox.',
  account_url: `${origin}/account`,
  terms_url: `${origin}/terms`,
  privacy_url: `${origin}/privacy`,
};

const settle = () => act(async () => {});
const alerts = () => screen.queryAllByRole('alert').map((a) => a.textContent);
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function fill() {
  render(<CreateAccount onClose={() => {}} />);
  await settle();
  type('Name', 'Ada Lovelace');
  type('E-mail', 'Ada@Example.test');
  type('Password', 'Correct horse 9!');
  type('Confirm the password', 'Correct horse 9!');
  fireEvent.click(screen.getByLabelText(/Terms of/));
  fireEvent.click(screen.getByLabelText(/Privacy Policy/));
}

beforeEach(() => {
  native.reset();
  native.answer({ 'plugin:shell|open': null });
});

describe('CreateAccount', () => {
  it('sends the form without a challenge and shows the service text as text', async () => {
    native.answer({ website_account_bot_check: { enabled: false, site_key: '' }, website_account_register: created });
    await fill();
    expect(screen.queryByRole('button', { name: 'Verify you are human' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
    await settle();

    expect(native.callsOf('website_account_register')).toEqual([
      {
        request: {
          name: 'Ada Lovelace',
          email: 'Ada@Example.test',
          password: 'Correct horse 9!',
          password_confirmation: 'Correct horse 9!',
          accept_terms: true,
          accept_privacy: true,
          identity_type: 'human',
          responsible_people: [],
        },
      },
    ]);
    expect(screen.getByText('Check your e-mail')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('<b>Check</b> your inbox.');
    fireEvent.click(screen.getByRole('button', { name: 'Terms' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: `${origin}/terms` }]);
  });

  it('asks for the challenge when the service wants it and sends its token once', async () => {
    native.answer({
      website_account_bot_check: { enabled: true, site_key: 'site-key' },
      'plugin:challenge|open': { token: 'tok.en' },
    });
    native.on('website_account_register', () => {
      throw 'invalid argument: The email has already been taken.';
    });
    await fill();
    const create = screen.getByRole('button', { name: 'Create account' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Verify you are human' }));
    await settle();
    expect(native.callsOf('plugin:challenge|open')).toEqual([{ siteKey: 'site-key' }]);
    expect(screen.getByText('Verified')).toBeTruthy();

    fireEvent.click(create);
    await settle();
    expect((native.callsOf('website_account_register')[0].request as Record<string, unknown>)['cf-turnstile-response']).toBe(
      'tok.en',
    );
    expect(alerts()).toContain('invalid argument: The email has already been taken.');
    // A token is good for one attempt: the next one needs a new check.
    expect(screen.getByRole('button', { name: 'Verify you are human' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Create account' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('lists the responsible people of an AI agent', async () => {
    native.answer({ website_account_bot_check: { enabled: false, site_key: '' }, website_account_register: created });
    await fill();
    fireEvent.click(screen.getByLabelText('AI agent / LLM'));
    const person = screen.getByRole('group', { name: 'Responsible person 1' });
    for (const [label, value] of [
      ['Full name', 'Grace Hopper'],
      ['E-mail', 'grace@example.test'],
      ['Phone', '+1 555 010 2000'],
    ])
      fireEvent.change(person.querySelector(`[aria-label="${label}"]`)!, { target: { value } });
    fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
    await settle();
    const request = native.callsOf('website_account_register')[0].request as Record<string, unknown>;
    expect(request.identity_type).toBe('ai_agent');
    expect(request.responsible_people).toEqual([
      { full_name: 'Grace Hopper', email: 'grace@example.test', phone: '+1 555 010 2000' },
    ]);
  });

  it('shows why the bot check failed', async () => {
    native.on('website_account_bot_check', () => {
      throw 'QVX bot check returned HTTP 503 Service Unavailable.';
    });
    render(<CreateAccount onClose={() => {}} />);
    await settle();
    expect(alerts()).toContain('QVX bot check returned HTTP 503 Service Unavailable.');
    expect((screen.getByRole('button', { name: 'Create account' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
