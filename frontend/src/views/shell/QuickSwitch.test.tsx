import { render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { QuickSwitch } from './QuickSwitch';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());

describe('the quick switcher', () => {
  it('offers branches, tags and commits, but never git\'s description of a detached HEAD as a branch', async () => {
    native.answer({
      ux_quick_switch_index: [
        { kind: 'branch', label: '(no branch, rebasing main)', detail: 'a1b2c3d' },
        { kind: 'branch', label: '(HEAD detached at 1a2b3c4)', detail: '' },
        { kind: 'branch', label: 'main', detail: 'current' },
        { kind: 'branch', label: 'feature/x', detail: '' },
        { kind: 'tag', label: 'v1.0', detail: '' },
      ],
    });
    render(
      <ConfirmProvider>
        <QuickSwitch repo="/code/alpha" onClose={() => {}} onOpen={() => {}} />
      </ConfirmProvider>,
    );
    const list = screen.getByRole('listbox', { name: 'Matches' });
    await within(list).findByText('main');
    expect(within(list).getAllByRole('option').map((o) => o.textContent)).toEqual(['branchmaincurrent', 'branchfeature/x', 'tagv1.0']);
  });
});
