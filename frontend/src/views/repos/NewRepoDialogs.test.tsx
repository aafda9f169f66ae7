import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { MultiCloneDialog } from './MultiCloneDialog';
import { CloneDialog } from './NewRepoDialogs';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());

// What a screen reader reads of an element: its text without the parts hidden from it.
function spoken(el: Element): string {
  const copy = el.cloneNode(true) as Element;
  copy.querySelectorAll('[aria-hidden="true"]').forEach((e) => e.remove());
  return copy.textContent ?? '';
}

// Each dialog, opened with its address typed, and how its git run is started from the keyboard
// and answered.
const dialogs = [
  {
    name: 'Clone a repository',
    command: 'git_clone',
    mount: () => render(<CloneDialog defaultFolder="/home/me/code" home="/home/me" onClose={() => {}} onCreated={() => {}} />),
    field: 'Address',
    typed: 'https://h.test/team/app.git',
    reading: 'Cloning https://h.test/team/app.git…',
  },
  {
    name: 'Clone several repositories',
    command: 'multi_clone',
    mount: () => render(<MultiCloneDialog defaultFolder="/home/me/code" home="/home/me" onClose={() => {}} onCloned={() => {}} />),
    field: 'Addresses',
    typed: 'https://h.test/team/app.git',
    reading: 'Cloning 1 repository…',
  },
];

it.each(dialogs)(
  '$name: while git runs the keyboard stays in the dialog on the line that says so, read once; a refusal brings it back to the button pressed',
  async ({ name, command, mount, field, typed, reading }) => {
    let refuse: (why: string) => void = () => {};
    native.on(command, () => new Promise((_, no) => (refuse = no)));
    mount();
    const dialog = screen.getByRole('dialog', { name });
    await userEvent.type(within(dialog).getByLabelText(field), typed);
    const go = within(dialog).getAllByRole('button').find((b) => b.getAttribute('type') === 'submit') as HTMLButtonElement;
    go.focus();
    await userEvent.keyboard('{Enter}');

    const status = await within(dialog).findByText(reading);
    const line = status.closest('[role="status"]') as HTMLElement;
    await waitFor(() => expect(document.activeElement).toBe(line));
    // Every control is disabled meanwhile: Tab does not leave the dialog for the page behind.
    await userEvent.tab();
    expect(dialog.contains(document.activeElement)).toBe(true);
    // The seconds counted beside the line are not read out each second.
    const first = spoken(line);
    await waitFor(() => expect(line.textContent).toMatch(/\d+ s/), { timeout: 3000 });
    expect(spoken(line)).toBe(first);

    refuse("fatal: repository 'https://h.test/team/app.git' not found");
    await waitFor(() => expect(within(dialog).getByRole('alert').textContent).toContain('not found'));
    await waitFor(() => expect(document.activeElement).toBe(go));
  },
);

it('keeps addresses typed into "Clone several" open on the first Escape, saying so', async () => {
  const closed = vi.fn();
  render(<MultiCloneDialog defaultFolder="/home/me/code" home="/home/me" onClose={closed} onCloned={() => {}} />);
  const field = screen.getByLabelText('Addresses');
  await userEvent.type(field, '/srv/a.git\n/srv/b.git');
  await userEvent.keyboard('{Escape}');
  expect(closed).not.toHaveBeenCalled();
  expect(screen.getByRole('alert').textContent).toContain('Press Escape again');
  expect(document.activeElement).toBe(field);
  await userEvent.keyboard('{Escape}');
  expect(closed).toHaveBeenCalledTimes(1);
});
