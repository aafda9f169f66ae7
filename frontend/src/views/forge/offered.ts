// Which forge tabs of the repository view this build can serve. A command not built yet answers
// "not available" before reading its arguments, so a call without arguments tells, and changes
// nothing: a bound command refuses the missing argument. Asked once per window.
import { useEffect, useState } from 'react';
import { commandBound } from '../../api/capabilities';
import type { CommandName } from '../../api/command_names';

export type ForgeTab = 'pipelines' | 'releases' | 'forge';

const probes: Record<ForgeTab, CommandName[]> = {
  pipelines: ['forge_pipelines_sync', 'forge_pipeline_jobs'],
  releases: ['forge_releases_list_for_repo', 'forge_release_create_with_assets'],
  forge: ['origin_url_scheme_get', 'origin_url_scheme_apply', 'multiforge_template_readme_list', 'multiforge_template_write'],
};

let asked: Promise<Set<ForgeTab>> | null = null;

export function probeForgeTabs(): Promise<Set<ForgeTab>> {
  asked ??= Promise.all(
    (Object.keys(probes) as ForgeTab[]).map(async (tab) => ((await Promise.all(probes[tab].map((name) => commandBound(name)))).every(Boolean) ? tab : null)),
  ).then((tabs) => new Set(tabs.filter((t): t is ForgeTab => t !== null)));
  return asked;
}

export function isForgeTab(id: string): id is ForgeTab {
  return id in probes;
}

/** The forge tabs to offer; none until the probe has answered. */
export function useForgeTabs(): Set<ForgeTab> {
  const [tabs, setTabs] = useState<Set<ForgeTab>>(new Set());
  useEffect(() => {
    let live = true;
    void probeForgeTabs().then((t) => live && setTabs(t));
    return () => {
      live = false;
    };
  }, []);
  return tabs;
}
