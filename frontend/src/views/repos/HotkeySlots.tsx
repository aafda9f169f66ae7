// Hotkey slots 1–9: which repository each one opens, assigned from the repository list, and the
// window-wide keys that jump to them. The slots live on the native side, so a key asks which
// repository its slot holds at the moment it is pressed.
import { useEffect, useState } from 'react';
import { notesApi } from '../../api/commands';
import type { HotkeySlot } from '../../api/types';
import { Button, Dialog, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { shortcuts, useShortcut } from '../../lib/shortcuts';
import { useAsync } from '../../lib/useAsync';

export const slotNumbers = [1, 2, 3, 4, 5, 6, 7, 8, 9];

/** The key that jumps to a slot, as shown to people: "Alt+3". */
export function slotKey(slot: number): string {
  return shortcuts.repoSlots[slot - 1];
}

/**
 * Opens the repository of the slot whose key was pressed; `onMessage` gets the text to show when
 * the slot is free or cannot be read.
 */
export function useRepoHotkeys(onOpen: (path: string) => void, onMessage: (text: string) => void, enabled = true): void {
  useShortcut(
    shortcuts.repoSlots,
    (e) => {
      const slot = Number(e.key);
      notesApi
        .hotkeyResolve(slot)
        .then((path) => {
          if (path) onOpen(path);
          else onMessage(`No repository is on ${slotKey(slot)}. Assign one with Hotkeys… in the repository list.`);
        })
        .catch((err) => onMessage(`${slotKey(slot)} could not be read: ${errorText(err).replace(/\.$/, '')}. Try the key again.`));
    },
    enabled,
  );
}

export function HotkeySlotsDialog({ repos, onClose }: { repos: { path: string; name: string }[]; onClose: () => void }) {
  const loaded = useAsync(() => notesApi.hotkeySlots(), []);
  const [slots, setSlots] = useState<HotkeySlot[] | null>(null);
  const [busy, setBusy] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (loaded.data) setSlots(loaded.data);
  }, [loaded.data]);

  const pathOf = (slot: number) => slots?.find((s) => s.slot === slot)?.repo_path ?? '';
  const assign = async (slot: number, path: string) => {
    setBusy(slot);
    setError(null);
    try {
      setSlots(path ? await notesApi.hotkeySlotSet(slot, path) : await notesApi.hotkeySlotClear(slot));
    } catch (e) {
      setError(`${slotKey(slot)} could not be changed: ${errorText(e).replace(/\.$/, '')}. Pick the repository again.`);
    } finally {
      setBusy(null);
    }
  };

  return (
    <Dialog
      title="Hotkeys for repositories"
      onClose={onClose}
      footer={
        <Button variant="primary" onClick={onClose}>
          Done
        </Button>
      }
    >
      <p>Press a key anywhere in the window to open its repository.</p>
      {loaded.error && (
        <ErrorText error={`The hotkeys could not be read: ${loaded.error.replace(/\.$/, '')}. Close this dialog and open it again.`} />
      )}
      {!slots && !loaded.error && <Spinner label="Reading the hotkeys" />}
      {slots && (
        <table className="repos-hotkeys" style={{ borderSpacing: "8px 4px" }}>
          <tbody>
            {slotNumbers.map((slot) => {
              const current = pathOf(slot);
              // A slot may hold a folder the list no longer shows; keep it choosable.
              const known = !current || repos.some((r) => r.path === current);
              return (
                <tr key={slot}>
                  <th scope="row">{slotKey(slot)}</th>
                  <td>
                    <select
                      className="qm-input"
                      aria-label={`Repository on ${slotKey(slot)}`}
                      value={current}
                      disabled={busy !== null}
                      onChange={(e) => void assign(slot, e.target.value)}
                    >
                      <option value="">None</option>
                      {!known && <option value={current}>{current}</option>}
                      {repos.map((r) => (
                        <option key={r.path} value={r.path}>
                          {r.name} — {r.path}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td>{busy === slot && <Spinner small label={`Saving ${slotKey(slot)}`} />}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <ErrorText error={error} />
    </Dialog>
  );
}
