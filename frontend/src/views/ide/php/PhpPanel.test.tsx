// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LaravelController, LaravelRoute, PhpLaravelState, PhpToolDescriptor, PhpToolRun } from '../../../api/php';
import { native } from '../../../test/fakeNative';
import { PhpPanel, routeAction, SHOWN_ROWS } from './PhpPanel';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);

const REPO = '/code/shop';

const at = (rel_path: string, line: number, symbol: string | null = null) => ({ rel_path, line, column: 1, symbol });

const tool = (over: Partial<PhpToolDescriptor>): PhpToolDescriptor => ({
  id: 'phpunit',
  label: 'PHPUnit',
  kind: 'test_runner',
  available: true,
  version: null,
  command: ['php', 'vendor/bin/phpunit'],
  display_command: 'php vendor/bin/phpunit',
  source: 'vendor_bin',
  package_name: null,
  config_rel_path: 'phpunit.xml',
  cwd_rel_path: '.',
  requires_trust: true,
  notes: [],
  ...over,
});

const route = (over: Partial<LaravelRoute>): LaravelRoute => ({
  methods: ['GET'],
  uri: '/users',
  name: 'users.index',
  action: 'UserController@index',
  controller: 'UserController',
  controller_method: 'index',
  middleware: ['auth'],
  domain: null,
  source: at('routes/web.php', 11),
  ...over,
});

const users: LaravelController = {
  name: 'UserController',
  fqcn: 'App\\Http\\Controllers\\UserController',
  rel_path: 'app/Http/Controllers/UserController.php',
  namespace: 'App\\Http\\Controllers',
  actions: [
    { name: 'index', route_names: ['users.index'], route_uris: ['/users'], source: at('app/Http/Controllers/UserController.php', 13, 'index') },
    { name: 'destroy', route_names: [], route_uris: [], source: at('app/Http/Controllers/UserController.php', 27, 'destroy') },
  ],
};

function shop(trusted: boolean): PhpLaravelState {
  const composer = {
    detected: true,
    root_rel_path: '.',
    composer_json_rel_path: 'composer.json',
    composer_lock_rel_path: null,
    vendor_dir_rel_path: 'vendor',
    installed: true,
    package_name: 'acme/laravel-shop',
    project_type: 'project',
    description: 'A small shop on Laravel.',
    license: ['MIT'],
    php_constraint: '^8.2',
    laravel_constraint: '^11.9',
    require: { php: '^8.2', 'laravel/framework': '^11.9' },
    require_dev: {},
    scripts: { test: 'phpunit' },
    script_entries: [{ name: 'test', commands: ['phpunit'] }],
    autoload: { psr_4: [], psr_0: [], classmap: [], files: [], exclude_from_classmap: [] },
    autoload_dev: { psr_4: [], psr_0: [], classmap: [], files: [], exclude_from_classmap: [] },
    warnings: [],
  };
  const routes = [route({}), route({ uri: '/hook', name: null, action: 'closure', controller: null, controller_method: null, methods: ['POST'] })];
  return {
    repo_path: REPO,
    checked_at: '2026-01-01T00:00:00+00:00',
    trusted,
    composer,
    toolchain: {
      php: null,
      composer: null,
      artisan: null,
      phpstan: null,
      psalm: null,
      pint: null,
      php_cs_fixer: null,
      phpunit: null,
      pest: null,
      tools: [
        tool({ id: 'php', label: 'PHP', kind: 'runtime', source: 'PATH', display_command: 'php --version', requires_trust: false }),
        tool({}),
        tool({ id: 'pest', label: 'Pest', available: false, source: 'PATH', notes: ['Install pestphp/pest with Composer to enable this tool.'] }),
      ],
    },
    psr4_namespaces: [{ namespace: 'App\\', paths: ['app/'], dev: false, package_name: 'acme/laravel-shop', composer_section: 'autoload' }],
    laravel: {
      detected: true,
      version: '^11.9',
      app_name: 'Laravel Shop',
      environment: 'local',
      base_path_rel_path: '.',
      artisan_rel_path: 'artisan',
      route_files: ['routes/web.php'],
      routes,
      controllers: [users],
      models: [],
      migrations: [],
      blade_templates: [],
      artisan_commands: [
        { name: 'route:list', signature: 'route:list', description: 'List registered routes', class_name: null, fqcn: null, rel_path: null, hidden: false, arguments: [], options: [], source: null },
      ],
      notes: [],
      truncated: false,
    },
    notes: trusted ? [] : ['Enable IDE project trust before running Artisan, tests, analyzers, or formatters.'],
    truncated: false,
  };
}

const toolRun = (over: Partial<PhpToolRun>): PhpToolRun => ({
  repo_path: REPO,
  tool_id: 'phpunit',
  rel_path: null,
  artisan_command: null,
  args: [],
  command: ['php', 'vendor/bin/phpunit'],
  display_command: 'php vendor/bin/phpunit',
  cwd_rel_path: '.',
  stdout: 'FAILURES!\nTests: 2, Assertions: 2, Failures: 1.\n',
  stderr: '',
  exit_code: 1,
  timed_out: false,
  duration_ms: 1200,
  stdout_truncated: false,
  stderr_truncated: false,
  diagnostics: [],
  notes: [],
  ...over,
});

let trusted: boolean;
beforeEach(() => {
  native.reset();
  trusted = false;
  native.answer({ ide_php_laravel_state: () => shop(trusted) });
});

describe('routeAction', () => {
  it('finds the handling action by exact name first, then by the class name ending', () => {
    expect(routeAction([users], route({}))).toEqual(at('app/Http/Controllers/UserController.php', 13, 'index'));
    expect(routeAction([users], route({ controller: 'App\\Http\\Controllers\\UserController' }))?.line).toBe(13);
    expect(routeAction([users], route({ controller: 'Admin\\UserController', controller_method: 'destroy' }))?.line).toBe(27);
    expect(routeAction([users], route({ controller: 'UserController', controller_method: 'missing' }))).toBeNull();
    expect(routeAction([users], route({ controller: null }))).toBeNull();
  });
});

describe('PhpPanel', () => {
  it('summarises the project and says that tools need trust', async () => {
    render(<PhpPanel repoPath={REPO} trusted={false} onOpen={() => {}} />);
    const facts = await screen.findByLabelText('Composer project');
    expect(facts.textContent).toContain('acme/laravel-shop (project)');
    expect(screen.getByLabelText('Laravel application').textContent).toContain('Laravel Shop (local)');
    expect(screen.getByText('Enable IDE project trust before running Artisan, tests, analyzers, or formatters.')).toBeTruthy();
    expect(within(screen.getByRole('table', { name: 'PSR-4 map' })).getByText('app/')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Tools' }));
    expect((screen.getByRole('button', { name: 'Run PHPUnit' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Install pestphp/pest with Composer to enable this tool.')).toBeTruthy();
  });

  it('opens a route at its controller action and at its definition', async () => {
    const onOpen = vi.fn();
    render(<PhpPanel repoPath={REPO} trusted={false} onOpen={onOpen} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Routes (2)' }));
    const list = screen.getByRole('list', { name: 'Routes' });
    const row = within(list).getByText('users.index').closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'UserController@index' }));
    expect(onOpen).toHaveBeenLastCalledWith('app/Http/Controllers/UserController.php', 13);
    fireEvent.click(within(row).getByRole('button', { name: 'routes/web.php:11' }));
    expect(onOpen).toHaveBeenLastCalledWith('routes/web.php', 11);
    fireEvent.change(screen.getByLabelText('Filter Routes'), { target: { value: 'hook' } });
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
    fireEvent.click(screen.getByRole('tab', { name: 'Controllers (1)' }));
    fireEvent.click(screen.getByRole('button', { name: 'destroy' }));
    expect(onOpen).toHaveBeenLastCalledWith('app/Http/Controllers/UserController.php', 27);
  });

  it('bounds a long list until the filter narrows it', async () => {
    const many = shop(false);
    many.laravel.routes = Array.from({ length: SHOWN_ROWS + 5 }, (_, i) => route({ uri: `/r${i}`, name: null }));
    native.answer({ ide_php_laravel_state: () => many });
    render(<PhpPanel repoPath={REPO} trusted={false} onOpen={() => {}} />);
    fireEvent.click(await screen.findByRole('tab', { name: `Routes (${SHOWN_ROWS + 5})` }));
    expect(within(screen.getByRole('list', { name: 'Routes' })).getAllByRole('listitem')).toHaveLength(SHOWN_ROWS);
    expect(screen.getByText(`${SHOWN_ROWS + 5} entries, the first ${SHOWN_ROWS} shown`)).toBeTruthy();
  });

  it('runs a tool in a trusted repository and shows its exit, output and findings', async () => {
    trusted = true;
    const onOpen = vi.fn();
    native.answer({
      ide_php_laravel_run_tool: () =>
        toolRun({
          diagnostics: [{ rel_path: 'app/Models/Post.php', language: 'php', severity: 'error', message: 'Never read.', line: 10, column: null, code: 'property.onlyWritten', source: 'phpstan' }],
        }),
    });
    render(<PhpPanel repoPath={REPO} trusted onOpen={onOpen} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tools' }));
    fireEvent.change(screen.getByLabelText('Limit runs to a path'), { target: { value: ' tests ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run PHPUnit' }));
    const output = await screen.findByRole('region', { name: 'PHPUnit output' });
    expect(within(output).getByRole('status').textContent).toBe('PHPUnit: exit code 1 after 1.2 s');
    expect(within(output).getByLabelText('Standard output').textContent).toContain('Failures: 1');
    expect(native.callsOf('ide_php_laravel_run_tool')).toEqual([{ repoPath: REPO, toolId: 'phpunit', relPath: 'tests', timeoutSecs: null }]);
    fireEvent.click(within(output).getByRole('button', { name: 'app/Models/Post.php:10' }));
    expect(onOpen).toHaveBeenCalledWith('app/Models/Post.php', 10);
  });

  it('shows the text of a failed run', async () => {
    trusted = true;
    native.answer({ ide_php_laravel_run_tool: () => Promise.reject('io error: No such file or directory (os error 2)') });
    render(<PhpPanel repoPath={REPO} trusted onOpen={() => {}} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tools' }));
    fireEvent.click(screen.getByRole('button', { name: 'Run PHPUnit' }));
    expect(await screen.findByText('io error: No such file or directory (os error 2)')).toBeTruthy();
  });

  it('runs Artisan with one argument a line and shows a refusal', async () => {
    trusted = true;
    native.answer({
      ide_php_laravel_artisan: ({ command }: Record<string, unknown>) => {
        if (command === 'migrate:fres')
          throw "invalid argument: Artisan command 'migrate:fres' is blocked because it can destroy or rewrite project state";
        return toolRun({ tool_id: 'artisan', artisan_command: String(command), exit_code: 0, stdout: 'GET|HEAD users users.index\n', display_command: 'php artisan route:list' });
      },
    });
    render(<PhpPanel repoPath={REPO} trusted onOpen={() => {}} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Artisan' }));
    fireEvent.click(screen.getByRole('button', { name: 'route:list' }));
    fireEvent.change(screen.getByLabelText('Artisan arguments'), { target: { value: '--json\n\ntwo words' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run Artisan' }));
    const output = await screen.findByRole('region', { name: 'artisan route:list output' });
    expect(within(output).getByRole('status').textContent).toContain('exit code 0');
    expect(native.callsOf('ide_php_laravel_artisan')[0]).toEqual({ repoPath: REPO, command: 'route:list', args: ['--json', 'two words'], timeoutSecs: null });

    fireEvent.change(screen.getByLabelText('Artisan command'), { target: { value: 'migrate:fres' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run Artisan' }));
    await waitFor(() =>
      expect(screen.getByText("invalid argument: Artisan command 'migrate:fres' is blocked because it can destroy or rewrite project state")).toBeTruthy(),
    );
  });

  it('shows why the project could not be read', async () => {
    native.answer({ ide_php_laravel_state: () => Promise.reject('repo not found at ') });
    render(<PhpPanel repoPath={REPO} trusted={false} onOpen={() => {}} />);
    expect(await screen.findByText('The PHP project could not be read: repo not found at')).toBeTruthy();
  });
});
