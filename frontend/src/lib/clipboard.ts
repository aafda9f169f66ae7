import { api } from '../api/commands';

/** Copies text through the page's clipboard, or through the window shell's where the page may not. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    await api.copyText(text);
  }
}
