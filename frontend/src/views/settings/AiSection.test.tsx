import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, expect, it, vi } from 'vitest';
import type { AppConfig } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import SettingsView from './SettingsView';
import { budgetStatus } from './aiTestRecords';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig,
    discover_repos: [],
    repo_status: null,
    ai_budget_status: budgetStatus(),
    ai_audit_recent: [],
  });
});

it('opens the part of the AI settings a link names, and moves between its parts', async () => {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <SettingsView section="ai/limits" />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
  expect((await screen.findByRole('tab', { name: 'AI' })).getAttribute('aria-selected')).toBe('true');
  expect(screen.getByRole('tab', { name: 'Spending limits' }).getAttribute('aria-selected')).toBe('true');
  expect(await screen.findByText('Today (2026-12-18, UTC)')).toBeTruthy();
  expect(native.callsOf('ai_providers_list')).toHaveLength(0);

  await userEvent.click(screen.getByRole('tab', { name: 'Past requests' }));
  expect(await screen.findByText('No AI requests yet')).toBeTruthy();
});
