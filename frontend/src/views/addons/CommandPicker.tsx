// The choice of which add-on command a workbench serves, when several installed add-ons declare
// one: the database and HTTP workbenches list their commands the same way.
import { Field } from '../../components/ui';

export interface PickableCommand {
  addonId: string;
  commandId: string;
  label: string;
}

export const commandKey = (c: { addonId: string; commandId: string }) => `${c.addonId} ${c.commandId}`;

export function CommandPicker({
  commands,
  chosen,
  onChoose,
}: {
  commands: PickableCommand[];
  chosen: PickableCommand;
  onChoose: (key: string) => void;
}) {
  return (
    <Field label="Add-on command">
      <select value={commandKey(chosen)} onChange={(e) => onChoose(e.target.value)}>
        {commands.map((c) => (
          <option key={commandKey(c)} value={commandKey(c)}>
            {c.label}
          </option>
        ))}
      </select>
    </Field>
  );
}
