// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { repoRelative, StackTraceDialog } from './StackTraceDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

describe('repoRelative', () => {
  it.each([
    ['src/app.ts', 'src/app.ts'],
    ['./src/app.ts', 'src/app.ts'],
    ['/code/alpha/src/app.ts', 'src/app.ts'],
    ['at f (/code/alpha/lib/x.js', 'lib/x.js'],
    ['  File "/code/alpha/tool.py"', 'tool.py'],
    ['/code/alphabet/src/app.ts', null],
    ['/usr/lib/node/x.js', null],
    ['../elsewhere/a.ts', null],
    ['src/../../a.ts', null],
    ['C:\\work\\a.cs', null],
    ['/code/alpha/my dir/x.ts', 'my dir/x.ts'],
    ['at f (/code/alpha/my dir/x.ts', 'my dir/x.ts'],
  ])('%j in /code/alpha is %j', (file, expected) => {
    expect(repoRelative(file, '/code/alpha/')).toBe(expected);
  });
});

function open(onOpenFile = vi.fn()) {
  render(<StackTraceDialog repoPath="/code/alpha" onClose={() => {}} onOpenFile={onOpenFile} />);
  return { box: screen.getByRole('textbox', { name: /Stack trace/ }), onOpenFile };
}
const find = () => fireEvent.click(screen.getByRole('button', { name: 'Find the frames' }));

describe('paste a stack trace', () => {
  it('lists the frames in trace order and opens one inside the repository at its line', async () => {
    const trace = 'Error: boom\n  at parse (src/parse.ts:42:7)\n  at main (/usr/lib/node/boot.js:10:5)';
    native.answer({
      ux_paste_stacktrace: [
        { file: 'src/parse.ts', line: 42, frame: 'at parse (src/parse.ts:42:7)' },
        { file: 'at main (/usr/lib/node/boot.js', line: 10, frame: 'at main (/usr/lib/node/boot.js:10:5)' },
      ],
    });
    const { box, onOpenFile } = open();
    expect(screen.getByRole('button', { name: 'Find the frames' })).toHaveProperty('disabled', true);
    fireEvent.change(box, { target: { value: trace } });
    find();
    const list = within(await screen.findByRole('list', { name: 'Frames' }));
    expect(native.callsOf('ux_paste_stacktrace')).toEqual([{ text: trace }]);
    expect(screen.getByText('2 frames found, in the order of the trace.')).toBeTruthy();
    const items = list.getAllByRole('listitem');
    expect(items.map((li) => li.querySelector('code')?.textContent)).toEqual(['src/parse.ts:42', 'at main (/usr/lib/node/boot.js:10']);
    expect(within(items[1]).getByText('Outside this repository')).toBeTruthy();
    fireEvent.click(list.getByRole('button', { name: 'Open src/parse.ts at line 42' }));
    expect(onOpenFile).toHaveBeenCalledWith('src/parse.ts', 42);
  });

  it('explains an empty result', async () => {
    native.answer({ ux_paste_stacktrace: [] });
    const { box } = open();
    fireEvent.change(box, { target: { value: 'Makefile:3 went wrong' } });
    find();
    expect(await screen.findByText(/No frame found/)).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Frames' })).toBeNull();
  });

  it('shows a failure of the call', async () => {
    native.on('ux_paste_stacktrace', () => {
      throw 'invalid argument: text is missing';
    });
    const { box } = open();
    fireEvent.change(box, { target: { value: 'a.ts:1' } });
    find();
    expect(await screen.findByText(/invalid argument: text is missing/)).toBeTruthy();
  });
});
