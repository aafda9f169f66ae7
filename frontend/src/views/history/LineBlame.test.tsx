// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BlameLine, UxBlameLine } from '../../api/types';
import { native } from '../../test/fakeNative';
import { FileTools } from './FileTools';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

const oid = 'a1b2c3d4e5f60718293a4b5c6d7e8f9012345678';
const blameRow = (n: number, content: string): BlameLine =>
  ({ line_number: n, content, commit_oid: oid, commit_short_oid: oid.slice(0, 7), author_name: 'Ada', summary: 'Parse input', timestamp: 1700000000 }) as BlameLine;
const answer: UxBlameLine = { commit: oid, author: 'Ada Lovelace', date: '2024-05-17', summary: 'Parse empty input', line_no: 2, content: 'return tokens[0];' };

function mount(line?: number) {
  const onSelectOid = vi.fn();
  native.answer({ file_blame: [blameRow(1, 'const tokens = [];'), blameRow(2, 'return tokens[0];')] });
  render(
    <FileTools
      repoPath="/code/alpha"
      tool={{ kind: 'blame', file: 'src/parse.ts', revspec: oid, line }}
      onClose={() => {}}
      onSelect={() => {}}
      onSelectOid={onSelectOid}
    />,
  );
  return onSelectOid;
}
const lineBox = () => screen.getByRole('textbox', { name: 'Line number' }) as HTMLInputElement;
const whoButton = () => screen.getByRole('button', { name: 'Who changed this line?' });

describe('who changed a line', () => {
  it('blames the line chosen in the blame and shows author, commit, date and summary; the commit opens', async () => {
    native.answer({ ux_blame_at_line: answer });
    const onSelectOid = mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Choose line 2' }));
    expect(lineBox().value).toBe('2');
    fireEvent.click(whoButton());
    const found = await screen.findByRole('region', { name: 'Who changed line 2' });
    expect(native.callsOf('ux_blame_at_line')).toEqual([{ repo: '/code/alpha', file: 'src/parse.ts', line: 2 }]);
    for (const text of ['Ada Lovelace', '2024-05-17', 'Parse empty input']) expect(within(found).getByText(text)).toBeTruthy();
    fireEvent.click(within(found).getByRole('button', { name: oid.slice(0, 7) }));
    expect(onSelectOid).toHaveBeenCalledWith(oid);
  });

  it('names a line not committed yet as such instead of a commit to open', async () => {
    native.answer({ ux_blame_at_line: { ...answer, commit: '0'.repeat(40), author: 'Not Committed Yet' } });
    mount(2);
    fireEvent.click(whoButton());
    const found = await screen.findByRole('region', { name: 'Who changed line 2' });
    expect(within(found).getByText('not committed yet')).toBeTruthy();
    expect(within(found).queryByRole('button')).toBeNull();
  });

  it('starts at the line the file was opened at', () => {
    mount(7);
    expect(lineBox().value).toBe('7');
  });

  it.each([
    ['', 'Type a line number or choose a line below.'],
    ['0', 'Line numbers start at 1.'],
    ['1x', 'Line numbers start at 1.'],
  ])('will not ask for line %j', (typed, why) => {
    mount();
    fireEvent.change(lineBox(), { target: { value: typed } });
    expect(whoButton()).toHaveProperty('disabled', true);
    expect(whoButton().getAttribute('title')).toBe(why);
  });

  it('shows the error git gave', async () => {
    native.on('ux_blame_at_line', () => {
      throw 'git blame failed: fatal: file 3 has only 2 lines';
    });
    mount(3);
    fireEvent.click(whoButton());
    expect(await screen.findByText(/git blame failed: fatal: file 3 has only 2 lines/)).toBeTruthy();
  });

  it('tells it light-heartedly, with a question for an AI chat to copy', async () => {
    native.answer({
      ux_blame_dev_easter: {
        culprit: 'Ada Lovelace',
        commit: oid,
        joke: "Looks like Ada Lovelace introduced this in a1b2c3d ('Parse empty input'). Mistakes were made.",
        seed_prompt: `Explain why the change in /code/alpha commit ${oid} (author Ada Lovelace) may have caused a regression around src/parse.ts:2. Suggest a safer rewrite.`,
      },
      'plugin:clipboard-manager|write_text': null,
    });
    mount(2);
    fireEvent.click(screen.getByRole('button', { name: 'Blame it, kindly' }));
    const found = await screen.findByRole('region', { name: 'Light-hearted blame' });
    expect(native.callsOf('ux_blame_dev_easter')).toEqual([{ repo: '/code/alpha', file: 'src/parse.ts', line: 2 }]);
    expect(within(found).getByText(/Mistakes were made\./)).toBeTruthy();
    const prompt = (within(found).getByRole('textbox', { name: 'Question for an AI chat' }) as HTMLTextAreaElement).value;
    fireEvent.click(within(found).getByRole('button', { name: 'Copy the question' }));
    await waitFor(() => expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: prompt }]));
    expect(prompt).toContain(oid);
  });
});
