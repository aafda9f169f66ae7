import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProxyConfig, VpnStatus } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { joinProxy, NetworkSection, splitProxy } from './NetworkSection';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let proxy: ProxyConfig;
let trusted: string[];
let vpn: VpnStatus;

beforeEach(() => {
  native.reset();
  // The native side keeps the password in the credential store: its answer names the user only.
  proxy = { http_proxy: '', https_proxy: 'http://ann@proxy.corp:3128', no_proxy: 'localhost', pac_url: '' };
  trusted = ['git.corp.test'];
  vpn = { tailscale_running: true, tailscale_ip: '100.64.0.7', wireguard_interfaces: ['wg0'], generic_vpn_routes: [] };
  native.answer({
    forge_proxy_get: () => proxy,
    forge_proxy_set: (a: Record<string, unknown>) => (proxy = a.cfg as ProxyConfig),
    forge_cert_trust_get: () => trusted,
    forge_cert_trust_set: (a: Record<string, unknown>) => {
      const { host, trusted: on } = a.req as { host: string; trusted: boolean };
      trusted = on ? [...trusted, host.toLowerCase()] : trusted.filter((h) => h !== host);
      return trusted;
    },
    forge_vpn_status: () => vpn,
  });
});

const val = (e: HTMLElement) => (e as HTMLInputElement).value;
const off = (e: HTMLElement) => (e as HTMLButtonElement).disabled;

function mount() {
  render(
    <ConfirmProvider>
      <NetworkSection />
    </ConfirmProvider>,
  );
}

describe('proxy addresses and their sign-in', () => {
  it.each([
    ['http://proxy:3128', { address: 'http://proxy:3128', user: '', password: '' }],
    ['http://ann:s%40cret@proxy:3128', { address: 'http://proxy:3128', user: 'ann', password: 's@cret' }],
    ['ann@proxy:3128', { address: 'proxy:3128', user: 'ann', password: '' }],
    ['socks5://u:p:q@host', { address: 'socks5://host', user: 'u', password: 'p:q' }],
    ['', { address: '', user: '', password: '' }],
  ])('%s splits and joins back', (url, parts) => {
    expect(splitProxy(url)).toEqual(parts);
    expect(splitProxy(joinProxy(parts))).toEqual(parts);
  });

  it('encodes what would break the address and drops a sign-in without an address or user', () => {
    expect(joinProxy({ address: 'http://p:1', user: 'a@b', password: 'x/y:z' })).toBe('http://a%40b:x%2Fy%3Az@p:1');
    expect(joinProxy({ address: '', user: 'ann', password: 'pw' })).toBe('');
    expect(joinProxy({ address: 'http://p:1', user: '', password: 'pw' })).toBe('http://p:1');
  });
});

describe('NetworkSection', () => {
  it('never puts a stored proxy password on the page and keeps it when saving other changes', async () => {
    mount();
    const form = await screen.findByRole('form', { name: 'Proxy' });
    await waitFor(() => expect(val(within(form).getByLabelText('HTTPS proxy address'))).toBe('http://proxy.corp:3128'));
    expect(val(within(form).getByLabelText('HTTPS proxy user'))).toBe('ann');
    expect(val(within(form).getByLabelText('HTTPS proxy password'))).toBe('');
    expect(within(form).getByText('Leave empty to keep the password stored for this user.')).toBeTruthy();
    expect(document.body.innerHTML).not.toContain('cret');

    await userEvent.type(within(form).getByLabelText('HTTP proxy address'), 'http://proxy.corp:8080');
    await userEvent.click(within(form).getByRole('button', { name: 'Save proxy' }));
    await screen.findByText(/Saved\. Forge requests and programs started from now on use this proxy/);
    expect(native.callsOf('forge_proxy_set')).toEqual([
      { cfg: { http_proxy: 'http://proxy.corp:8080', https_proxy: 'http://ann@proxy.corp:3128', no_proxy: 'localhost', pac_url: '' } },
    ]);
    expect(document.body.innerHTML).not.toContain('cret');
  });

  it('sends a typed password inside the address, and a cleared user drops the stored one', async () => {
    mount();
    const form = await screen.findByRole('form', { name: 'Proxy' });
    await waitFor(() => expect(val(within(form).getByLabelText('HTTPS proxy user'))).toBe('ann'));
    await userEvent.type(within(form).getByLabelText('HTTP proxy address'), 'http://p:1');
    await userEvent.type(within(form).getByLabelText('HTTP proxy user'), 'bob');
    await userEvent.type(within(form).getByLabelText('HTTP proxy password'), 'pa ss');
    await userEvent.clear(within(form).getByLabelText('HTTPS proxy user'));
    await userEvent.click(within(form).getByRole('button', { name: 'Save proxy' }));
    await waitFor(() => expect(native.callsOf('forge_proxy_set')).toHaveLength(1));
    const cfg = native.callsOf('forge_proxy_set')[0].cfg as ProxyConfig;
    expect(cfg.http_proxy).toBe('http://bob:pa%20ss@p:1');
    expect(cfg.https_proxy).toBe('http://proxy.corp:3128');
  });

  it('removes the proxy with empty settings and shows a refused value with what to do', async () => {
    mount();
    const form = await screen.findByRole('form', { name: 'Proxy' });
    await waitFor(() => expect(off(within(form).getByRole('button', { name: 'Remove proxy' }))).toBe(false));
    await userEvent.click(within(form).getByRole('button', { name: 'Remove proxy' }));
    await screen.findByText('Proxy removed. Forge requests go out directly.');
    expect(native.callsOf('forge_proxy_set')).toEqual([{ cfg: { http_proxy: '', https_proxy: '', no_proxy: '', pac_url: '' } }]);
    expect(val(within(form).getByLabelText('HTTPS proxy address'))).toBe('');
    expect(off(within(form).getByRole('button', { name: 'Remove proxy' }))).toBe(true);

    native.on('forge_proxy_set', () => {
      throw 'proxy value contains a control character';
    });
    await userEvent.type(within(form).getByLabelText('No proxy for'), 'x');
    await userEvent.click(within(form).getByRole('button', { name: 'Save proxy' }));
    expect(await screen.findByText('proxy value contains a control character Correct the values and save again.')).toBeTruthy();
  });

  it('adds and removes trusted hosts and says certificates are still checked', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Trusted hosts' });
    await within(list).findByText('git.corp.test');
    expect(screen.getByText(/Certificates are still checked for every host/)).toBeTruthy();

    const add = screen.getByRole('form', { name: 'Add a trusted host' });
    expect(off(within(add).getByRole('button', { name: 'Add host' }))).toBe(true);
    await userEvent.type(within(add).getByLabelText('Host'), ' Forge.Home.Test ');
    await userEvent.click(within(add).getByRole('button', { name: 'Add host' }));
    await within(list).findByText('forge.home.test');
    expect(native.callsOf('forge_cert_trust_set')).toEqual([{ req: { host: 'Forge.Home.Test', trusted: true } }]);
    expect(val(within(add).getByLabelText('Host'))).toBe('');

    await userEvent.click(within(list).getByRole('button', { name: 'Remove git.corp.test' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(within(list).queryByText('git.corp.test')).toBeNull());
    expect(native.callsOf('forge_cert_trust_set')[1]).toEqual({ req: { host: 'git.corp.test', trusted: false } });
  });

  it('shows the VPN status and reads it again on Refresh', async () => {
    mount();
    const status = await screen.findByLabelText('VPN details');
    expect(status.textContent).toContain('running');
    expect(status.textContent).toContain('100.64.0.7');
    expect(status.textContent).toContain('wg0');

    vpn = { tailscale_running: false, tailscale_ip: null, wireguard_interfaces: [], generic_vpn_routes: [] };
    const section = screen.getByRole('heading', { name: 'VPN status' }).parentElement!;
    await userEvent.click(within(section).getByRole('button', { name: 'Refresh' }));
    await within(section).findByText(/No VPN seen/);
    expect(native.callsOf('forge_vpn_status')).toHaveLength(2);
    expect(screen.getByLabelText('VPN details').textContent).toContain('not running');
  });
});

describe('removing a trusted host from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'the first of two', hosts: ['git.corp.test', 'forge.lab.test'], gone: 'git.corp.test', lands: () => screen.getByRole('button', { name: 'Remove forge.lab.test' }) },
    { what: 'the last of two', hosts: ['git.corp.test', 'forge.lab.test'], gone: 'forge.lab.test', lands: () => screen.getByRole('button', { name: 'Remove git.corp.test' }) },
    { what: 'the only one', hosts: ['git.corp.test'], gone: 'git.corp.test', lands: () => within(screen.getByRole('form', { name: 'Add a trusted host' })).getByLabelText('Host') },
  ])('removing $what lands on the next Remove or the host field, not on the page', async ({ hosts, gone, lands }) => {
    trusted = hosts;
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: `Remove ${gone}` }), lands, 'Remove');
  });
});
