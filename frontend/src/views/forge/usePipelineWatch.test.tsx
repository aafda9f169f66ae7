import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccountHealth } from '../../api/types';
import { native } from '../../test/fakeNative';
import { syncPipelineWatch, usePipelineWatch, WATCH_EVERY_MS, WATCH_FIRST_MS, WATCH_LIMIT } from './usePipelineWatch';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const withToken = (token: boolean): ForgeAccountHealth[] => [
  {
    account: { id: 'a', provider: 'github', host: 'github.com', username: 'a', label: 'a', note: null, expires_at: null, oauth: false },
    token_present: token,
    is_active_for_host: true,
    days_until_expiry: null,
    repo_override_count: 0,
  },
];

beforeEach(() => {
  native.reset();
  native.answer({ forge_account_list_with_health: withToken(true), forge_pipelines_sync: { pipelines: [], notified: 0, watched: 0 } });
});
afterEach(() => vi.useRealTimers());

describe('pipeline watch', () => {
  it('syncs at most the first 80 repositories, and nothing without a stored token or a repository', async () => {
    const paths = Array.from({ length: WATCH_LIMIT + 1 }, (_, i) => `/code/r${i}`);
    expect(await syncPipelineWatch(paths)).toHaveLength(WATCH_LIMIT);
    expect(native.callsOf('forge_pipelines_sync')).toEqual([{ req: { paths: paths.slice(0, WATCH_LIMIT), include_jobs: false } }]);

    expect(await syncPipelineWatch([])).toBeNull();
    native.answer({ forge_account_list_with_health: withToken(false) });
    expect(await syncPipelineWatch(['/code/a'])).toBeNull();
    expect(native.callsOf('forge_pipelines_sync')).toHaveLength(1);
  });

  it('syncs a minute after start, then every five minutes, with the latest list, and stops when gone', async () => {
    vi.useFakeTimers();
    function Watch({ paths }: { paths: string[] | null }) {
      usePipelineWatch(paths);
      return null;
    }
    const view = render(<Watch paths={null} />);
    view.rerender(<Watch paths={['/code/a']} />);
    await vi.advanceTimersByTimeAsync(WATCH_FIRST_MS - 1);
    expect(native.callsOf('forge_pipelines_sync')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(native.callsOf('forge_pipelines_sync')).toEqual([{ req: { paths: ['/code/a'], include_jobs: false } }]);
    // A failed round does not end the watch.
    native.on('forge_pipelines_sync', () => {
      throw 'io error: workspace.json could not be saved';
    });
    view.rerender(<Watch paths={['/code/a', '/code/b']} />);
    await vi.advanceTimersByTimeAsync(WATCH_EVERY_MS);
    expect(native.callsOf('forge_pipelines_sync')[1]).toEqual({ req: { paths: ['/code/a', '/code/b'], include_jobs: false } });
    await vi.advanceTimersByTimeAsync(WATCH_EVERY_MS);
    expect(native.callsOf('forge_pipelines_sync')).toHaveLength(3);
    view.unmount();
    await vi.advanceTimersByTimeAsync(WATCH_EVERY_MS * 2);
    expect(native.callsOf('forge_pipelines_sync')).toHaveLength(3);
  });
});
