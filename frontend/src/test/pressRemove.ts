// Presses a row's control from the keyboard, and the confirming button of the dialog it opens when
// it asks: how the focus tests of the lists remove a row.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect } from 'vitest';

export async function pressFromKeyboard(button: HTMLElement, confirmLabel?: string): Promise<void> {
  button.focus();
  await userEvent.keyboard('{Enter}');
  if (confirmLabel === undefined) return;
  within(await screen.findByRole('dialog')).getByRole('button', { name: confirmLabel }).focus();
  await userEvent.keyboard('{Enter}');
}

/** Removes a row from the keyboard and waits for the focus to land on `lands()`, not the page. */
export async function removeLandsOn(button: HTMLElement, lands: () => HTMLElement, confirmLabel?: string): Promise<void> {
  await pressFromKeyboard(button, confirmLabel);
  await waitFor(() => expect(button.isConnected).toBe(false));
  await waitFor(() => expect(document.activeElement).toBe(lands()));
}
