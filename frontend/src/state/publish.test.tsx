import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PUBLISH_DELAY_MS, StatePublisher, logEntryOf, uiStateOfRoute, watchBatches, createStatePublisher } from './publish';
import { native } from '../test/fakeNative';
import type { BatchProgress } from '../api/types';
import { act, render, screen } from '@testing-library/react';
import { AppProvider, useApp } from './app';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);

const step = (over: Partial<BatchProgress>): BatchProgress => ({
  op: 'fetch',
  path: '/home/u/code/alpha',
  name: 'alpha',
  stage: 'start',
  stdout: '',
  stderr: '',
  exit_code: null,
  error: null,
  ...over,
});

describe('the view state for the bridge', () => {
  beforeEach(() => {
    native.reset();
    native.answer({ mcp_publish_state: null, mcp_publish_log_entry: null });
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('describes each route', () => {
    expect(uiStateOfRoute({ view: 'repos' })).toEqual({ view: 'repos', settings_open: false });
    expect(uiStateOfRoute({ view: 'repo', path: '/home/u/code/alpha/' })).toEqual({
      view: 'repo',
      settings_open: false,
      selected_repo: '/home/u/code/alpha/',
      selected_repo_name: 'alpha',
    });
    expect(uiStateOfRoute({ view: 'settings', section: 'general' })).toEqual({ view: 'settings', settings_open: true });
  });

  it('sends a burst of changes once, after a quiet pause, and never the same state twice', async () => {
    const publisher = createStatePublisher();
    publisher.setRoute({ view: 'repos' });
    publisher.setRoute({ view: 'repo', path: '/r/beta' });
    publisher.setBatchRunning('fetch');
    vi.advanceTimersByTime(PUBLISH_DELAY_MS - 1);
    expect(native.callsOf('mcp_publish_state')).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(native.callsOf('mcp_publish_state')).toEqual([
      { ui: { view: 'repo', settings_open: false, selected_repo: '/r/beta', selected_repo_name: 'beta', batch_running: 'fetch' } },
    ]);

    publisher.setRoute({ view: 'repo', path: '/r/beta' });
    vi.advanceTimersByTime(PUBLISH_DELAY_MS);
    expect(native.callsOf('mcp_publish_state')).toHaveLength(1);

    publisher.setBatchRunning(null);
    vi.advanceTimersByTime(PUBLISH_DELAY_MS);
    expect(native.callsOf('mcp_publish_state')[1]).toEqual({
      ui: { view: 'repo', settings_open: false, selected_repo: '/r/beta', selected_repo_name: 'beta' },
    });
    publisher.dispose();
  });

  it('tries again with the next change when a send failed, and a disposed publisher sends nothing', async () => {
    const send = vi.fn().mockRejectedValueOnce('Command mcp_publish_state not found').mockResolvedValue(null);
    const publisher = new StatePublisher(send, 10);
    publisher.setRoute({ view: 'repos' });
    vi.advanceTimersByTime(10);
    await vi.runAllTimersAsync();
    publisher.setRoute({ view: 'repos' });
    vi.advanceTimersByTime(10);
    expect(send).toHaveBeenCalledTimes(2);

    publisher.setRoute({ view: 'settings' });
    publisher.dispose();
    vi.advanceTimersByTime(100);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('logs every batch step and shows the batch as running until it is done', async () => {
    const publisher = createStatePublisher();
    const stop = await watchBatches(publisher);
    native.emit('batch::progress', step({ stage: 'start' }));
    native.emit('batch::progress', step({ stage: 'error', stderr: 'fatal: no remote', exit_code: 128, error: 'fetch failed' }));
    await Promise.resolve();
    const entries = native.callsOf('mcp_publish_log_entry').map((a) => a.entry as Record<string, unknown>);
    expect(entries.map(({ id: _id, ts: _ts, ...rest }) => rest)).toEqual([
      { repo: '/home/u/code/alpha', op: 'fetch', stage: 'start', stdout: '', stderr: '', exit_code: null, error: null },
      { repo: '/home/u/code/alpha', op: 'fetch', stage: 'error', stdout: '', stderr: 'fatal: no remote', exit_code: 128, error: 'fetch failed' },
    ]);
    expect(entries[0].id).not.toEqual(entries[1].id);
    expect(typeof entries[0].ts).toBe('number');

    vi.advanceTimersByTime(PUBLISH_DELAY_MS);
    expect(native.callsOf('mcp_publish_state').at(-1)).toEqual({ ui: { batch_running: 'fetch' } });
    native.emit('batch::done', 'fetch');
    vi.advanceTimersByTime(PUBLISH_DELAY_MS);
    expect(native.callsOf('mcp_publish_state').at(-1)).toEqual({ ui: {} });

    stop();
    native.emit('batch::progress', step({}));
    expect(native.callsOf('mcp_publish_log_entry')).toHaveLength(2);
    publisher.dispose();
  });

  it('stamps entries in milliseconds with distinct ids', () => {
    const a = logEntryOf(step({}), 1700000000123);
    const b = logEntryOf(step({}), 1700000000123);
    expect(a.ts).toBe(1700000000123);
    expect(a.id).not.toBe(b.id);
  });
});

describe('the window publishing its view', () => {
  beforeEach(() => {
    native.reset();
    native.answer({ mcp_publish_state: null, mcp_publish_log_entry: null });
  });

  it('publishes the start view and each view the user goes to', async () => {
    function GoToRepo() {
      const { navigate } = useApp();
      return <button onClick={() => navigate({ view: 'repo', path: '/home/u/code/gamma' })}>open gamma</button>;
    }
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      render(
        <AppProvider>
          <GoToRepo />
        </AppProvider>,
      );
      await act(async () => vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS));
      expect(native.callsOf('mcp_publish_state')).toEqual([{ ui: { view: 'repos', settings_open: false } }]);
      await act(async () => screen.getByText('open gamma').click());
      await act(async () => vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS));
      expect(native.callsOf('mcp_publish_state').at(-1)).toEqual({
        ui: { view: 'repo', settings_open: false, selected_repo: '/home/u/code/gamma', selected_repo_name: 'gamma' },
      });
      expect(native.callsOf('mcp_publish_state')).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
