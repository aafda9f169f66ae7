import { act, renderHook } from '@testing-library/react';
import { expect, it } from 'vitest';
import { useAsync } from './useAsync';

it('keeps only the answer to the latest request, and the failure text of a failed one', async () => {
  const pending: ((v: string) => void)[] = [];
  const fails: ((e: unknown) => void)[] = [];
  const { result, rerender } = renderHook(({ key }) => useAsync(() => new Promise<string>((ok, no) => { pending.push(ok); fails.push(no); }), [key]), {
    initialProps: { key: 'a' },
  });
  expect(result.current.loading).toBe(true);
  rerender({ key: 'b' });
  // The older request answers last: it must not overwrite the newer one.
  await act(async () => pending[1]('for b'));
  await act(async () => pending[0]('for a'));
  expect(result.current.data).toBe('for b');
  expect(result.current.loading).toBe(false);

  await act(async () => {
    void result.current.reload();
  });
  await act(async () => fails[2]('repo not found at /x'));
  expect(result.current.error).toBe('repo not found at /x');
  // The last good data stays beside the error.
  expect(result.current.data).toBe('for b');
});
