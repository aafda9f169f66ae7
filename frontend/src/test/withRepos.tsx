// The application and repository list around a view under test, with the list the native side
// answers: the repositories at the given paths, under the home folder /home/me.
import { waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import type { AppConfig } from '../api/types';
import { AppProvider } from '../state/app';
import { ReposProvider } from '../state/repos';
import { native } from './fakeNative';

export const testHome = '/home/me';

export function answerRepos(paths: string[]): void {
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig,
    discover_repos: paths.map((path) => ({ path, name: path.split('/').pop() ?? path, parent: path.replace(/\/[^/]*$/, '') })),
    repo_status: null,
    'plugin:path|resolve_directory': testHome,
  });
}

export function WithRepos({ children }: { children: ReactNode }) {
  return (
    <AppProvider>
      <ReposProvider>{children}</ReposProvider>
    </AppProvider>
  );
}

/** Chooses the repository at `path` in the repository list of the form, once it is listed. */
export async function pickRepo(scope: HTMLElement, path: string, label = 'Repository'): Promise<void> {
  const select = (await within(scope).findByLabelText(label)) as HTMLSelectElement;
  await waitFor(() => {
    if (![...select.options].some((o) => o.value === path)) throw new Error(`${path} is not listed yet`);
  });
  await userEvent.selectOptions(select, path);
}
