// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { ImagePair, isImagePath, NotebookCells, notebookErrorText, useNotebookDiff } from './MediaDiff';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';

beforeEach(() => native.reset());
afterEach(cleanup);

describe('image pair', () => {
  it('shows both versions with sizes and dimensions', async () => {
    native.answer({
      viz_binary_pair: {
        original_base64: null,
        modified_base64: 'iVBORw0KGgo=',
        original_size: 0,
        modified_size: 73,
        identical: false,
        differs: true,
        original_width: null,
        original_height: null,
        modified_width: 3,
        modified_height: 2,
        mime: 'image/png',
      },
    });
    render(<ImagePair repoPath={REPO} file="img/a.png" staged />);
    const img = (await screen.findByAltText('Staged version')) as HTMLImageElement;
    expect(img.src).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(screen.getByTestId('media-facts').textContent).toBe('73 B · 3×2');
    expect(screen.getByText('none')).toBeTruthy();
    expect(native.callsOf('viz_binary_pair')[0]).toEqual({ path: REPO, file: 'img/a.png', staged: true });
  });

  it('shows the command error', async () => {
    native.answer({
      viz_binary_pair: () => {
        throw 'invalid argument: path traversal rejected';
      },
    });
    render(<ImagePair repoPath={REPO} file="a.png" staged={false} />);
    expect(await screen.findByText('invalid argument: path traversal rejected')).toBeTruthy();
  });

  it('knows raster images by name', () => {
    expect(['a.PNG', 'b.jpeg', 'c.svg', 'd.png.txt', 'png'].map(isImagePath)).toEqual([true, true, false, false, false]);
  });
});

function Cells({ a, b }: { a: string; b: string }) {
  const { diff, error } = useNotebookDiff(a, b);
  if (error) return <p>{error}</p>;
  return diff ? <NotebookCells diff={diff} /> : null;
}

describe('notebook cells', () => {
  it('lays the cells side by side and reads the failure object', async () => {
    native.answer({
      viz_notebook_diff: ({ req }: Record<string, unknown>) => {
        const { b } = req as { a: string; b: string };
        if (b === 'bad') throw JSON.stringify({ error: 'not a valid .ipynb document: expected value' });
        return {
          cells: [
            { kind: 'unchanged', cell_type: 'code', source_a: 'x = 1', source_b: 'x = 1', identical: true },
            { kind: 'added', cell_type: 'markdown', source_a: '', source_b: '# New', identical: false },
          ],
          identical: false,
        };
      },
    });
    const { unmount } = render(<Cells a="{}" b="{}" />);
    await waitFor(() => expect(document.querySelectorAll('.qm-nb-row')).toHaveLength(2));
    expect(document.querySelector('[data-kind="added"]')!.textContent).toContain('# New');
    unmount();
    render(<Cells a="{}" b="bad" />);
    expect(await screen.findByText('not a valid .ipynb document: expected value')).toBeTruthy();
    expect(notebookErrorText('plain text')).toBe('plain text');
  });
});
