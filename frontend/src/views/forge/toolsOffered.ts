// Whether this build answers the forge tools: the Forge tools tab is offered once a call without
// arguments to each probed command is refused for its missing argument rather than as a command
// not built. Asked once per window.
import { useEffect, useState } from 'react';
import { commandBound } from '../../api/capabilities';
import type { CommandName } from '../../api/command_names';

const probed: CommandName[] = ['forge_webhooks_list', 'forge_star_set', 'forge_graphql_run'];

let asked: Promise<boolean> | null = null;

export function probeForgeTools(): Promise<boolean> {
  asked ??= Promise.all(probed.map((name) => commandBound(name))).then((all) => all.every(Boolean));
  return asked;
}

export function useForgeToolsOffered(): boolean {
  const [offered, setOffered] = useState(false);
  useEffect(() => {
    let live = true;
    void probeForgeTools().then((yes) => live && setOffered(yes));
    return () => {
      live = false;
    };
  }, []);
  return offered;
}

/** Asks again on next use (tests only). */
export function forgetForgeToolsProbe(): void {
  asked = null;
}
