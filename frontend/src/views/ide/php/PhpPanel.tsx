// The PHP panel of the IDE: what kind of PHP project the repository is (its Composer manifest,
// PSR-4 map and, for a Laravel application, its routes, controllers, models, migrations, Blade
// views and console commands, each opening its source line in an editor tab), its toolchain
// with a Run for the analysers, formatter checks and test runners, and an Artisan box. Tools and
// Artisan run only in a trusted repository; the panel says so.
import { useMemo, useState, type ReactNode } from 'react';
import { phpApi, type LaravelController, type LaravelRoute, type PhpLaravelState, type PhpSourceLocation } from '../../../api/php';
import { Badge, Button, EmptyState, ErrorText, Spinner, TabPanel, Tabs } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAsync } from '../../../lib/useAsync';
import { ArtisanBox, ToolList } from './PhpTools';
import './php.css';

export type OpenAt = (rel: string, line: number) => void;

type Section = 'overview' | 'routes' | 'controllers' | 'models' | 'migrations' | 'views' | 'commands' | 'tools';

/** How many rows a list shows before the filter has to narrow it. */
export const SHOWN_ROWS = 200;

/** The controller action a route is handled by, as the state linked them (exact names first). */
export function routeAction(controllers: LaravelController[], route: LaravelRoute): PhpSourceLocation | null {
  const named = route.controller;
  if (!named || !route.controller_method) return null;
  const matches = (c: LaravelController, exact: boolean) =>
    named === c.name || named === c.fqcn || (!exact && named.endsWith(c.name));
  for (const exact of [true, false]) {
    for (const c of controllers) {
      if (!matches(c, exact)) continue;
      const action = c.actions.find((a) => a.name === route.controller_method);
      if (action?.source) return action.source;
    }
  }
  return null;
}

function SourceLink({ at, onOpen, label }: { at: PhpSourceLocation | null; onOpen: OpenAt; label?: string }) {
  if (!at) return null;
  const text = label ?? `${at.rel_path}${at.line ? `:${at.line}` : ''}`;
  return (
    <button type="button" className="ide-link ide-mono" onClick={() => onOpen(at.rel_path, at.line ?? 1)} title={`Open ${at.rel_path}`}>
      {text}
    </button>
  );
}

/** A filtered, bounded list: the rows matching the filter text, at most SHOWN_ROWS of them. */
function Filtered<T>({
  items,
  label,
  text,
  render,
  empty,
}: {
  items: T[];
  label: string;
  text: (item: T) => string;
  render: (item: T, index: number) => ReactNode;
  empty: string;
}) {
  const [filter, setFilter] = useState('');
  const shown = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    return needle ? items.filter((i) => text(i).toLowerCase().includes(needle)) : items;
  }, [items, filter, text]);
  if (items.length === 0) return <EmptyState title={empty} />;
  return (
    <>
      <div className="ide-form">
        <input className="qm-input ide-grow" value={filter} onChange={(e) => setFilter(e.target.value)} placeholder="Filter" aria-label={`Filter ${label}`} />
        <span className="ide-muted">
          {shown.length === items.length ? plural(items.length, 'entry', 'entries') : `${shown.length} of ${items.length}`}
          {shown.length > SHOWN_ROWS ? `, the first ${SHOWN_ROWS} shown` : ''}
        </span>
      </div>
      <ul className="ide-list php-list" aria-label={label}>
        {shown.slice(0, SHOWN_ROWS).map(render)}
      </ul>
    </>
  );
}

function Overview({ state, onOpen }: { state: PhpLaravelState; onOpen: OpenAt }) {
  const { composer, laravel } = state;
  return (
    <div className="php-overview">
      {composer.detected ? (
        <dl className="php-facts" aria-label="Composer project">
          <dt>Package</dt>
          <dd>{composer.package_name ?? 'unnamed'}{composer.project_type ? ` (${composer.project_type})` : ''}</dd>
          {composer.description && (
            <>
              <dt>Description</dt>
              <dd>{composer.description}</dd>
            </>
          )}
          <dt>Manifest</dt>
          <dd>
            {composer.composer_json_rel_path && <SourceLink at={{ rel_path: composer.composer_json_rel_path, line: 1, column: 1, symbol: null }} onOpen={onOpen} />}
            {composer.composer_lock_rel_path ? ', with a lock file' : ', no lock file'}
            {composer.installed ? ', dependencies installed' : ', dependencies not installed'}
          </dd>
          <dt>PHP</dt>
          <dd>{composer.php_constraint ?? 'any version'}</dd>
          <dt>Packages</dt>
          <dd>
            {plural(Object.keys(composer.require).length, 'requirement')}, {plural(Object.keys(composer.require_dev).length, 'development requirement')}
          </dd>
          {composer.script_entries.length > 0 && (
            <>
              <dt>Scripts</dt>
              <dd className="ide-mono">{composer.script_entries.map((s) => s.name).join(', ')}</dd>
            </>
          )}
        </dl>
      ) : (
        <p className="ide-muted">No composer.json was found.</p>
      )}
      {composer.warnings.map((w) => (
        <ErrorText key={w} error={w} />
      ))}
      {laravel.detected && (
        <dl className="php-facts" aria-label="Laravel application">
          <dt>Laravel</dt>
          <dd>{laravel.version ?? 'version unknown'}</dd>
          <dt>Application</dt>
          <dd>
            {laravel.app_name ?? 'unnamed'}
            {laravel.environment ? ` (${laravel.environment})` : ''} in {laravel.base_path_rel_path}
          </dd>
          <dt>Found</dt>
          <dd>
            {plural(laravel.routes.length, 'route')}, {plural(laravel.controllers.length, 'controller')}, {plural(laravel.models.length, 'model')},{' '}
            {plural(laravel.migrations.length, 'migration')}, {plural(laravel.blade_templates.length, 'view')}, {plural(laravel.artisan_commands.length, 'command')}
            {laravel.truncated ? ' (some lists stop at 1,500 entries)' : ''}
          </dd>
        </dl>
      )}
      <h4 className="ide-heading">PSR-4 map</h4>
      {state.psr4_namespaces.length === 0 ? (
        <p className="ide-muted">No PSR-4 namespaces.</p>
      ) : (
        <table className="ide-table" aria-label="PSR-4 map">
          <thead>
            <tr>
              <th>Namespace</th>
              <th>Folders</th>
              <th>Section</th>
            </tr>
          </thead>
          <tbody>
            {state.psr4_namespaces.map((n, i) => (
              <tr key={i}>
                <td className="ide-mono">{n.namespace}</td>
                <td className="ide-mono">{n.paths.join(', ')}</td>
                <td>{n.composer_section}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function Lists({ section, state, onOpen }: { section: Section; state: PhpLaravelState; onOpen: OpenAt }) {
  const { laravel } = state;
  if (section === 'routes')
    return (
      <Filtered
        items={laravel.routes}
        label="Routes"
        empty="No routes were found"
        text={(r) => `${r.methods.join(' ')} ${r.uri} ${r.name ?? ''} ${r.action}`}
        render={(r, i) => {
          const target = routeAction(laravel.controllers, r);
          const handler = r.controller && r.controller_method ? `${r.controller.split('\\').pop()}@${r.controller_method}` : r.action;
          return (
            <li key={i} className="php-row">
              <Badge tone="info">{r.methods.join('|')}</Badge>
              <span className="ide-mono">{r.uri || '(no uri)'}</span>
              {r.name && <span className="php-name">{r.name}</span>}
              {target ? <SourceLink at={target} onOpen={onOpen} label={handler} /> : <span className="ide-mono ide-muted">{handler}</span>}
              {r.middleware.length > 0 && <span className="ide-muted">middleware {r.middleware.join(', ')}</span>}
              {r.domain && <span className="ide-muted">on {r.domain}</span>}
              <SourceLink at={r.source} onOpen={onOpen} />
            </li>
          );
        }}
      />
    );
  if (section === 'controllers')
    return (
      <Filtered
        items={laravel.controllers}
        label="Controllers"
        empty="No controllers were found"
        text={(c) => `${c.fqcn ?? c.name} ${c.actions.map((a) => a.name).join(' ')}`}
        render={(c, i) => (
          <li key={i} className="php-row">
            <SourceLink at={{ rel_path: c.rel_path, line: 1, column: 1, symbol: null }} onOpen={onOpen} label={c.name} />
            {c.namespace && <span className="ide-muted ide-mono">{c.namespace}</span>}
            <span className="php-actions">
              {c.actions.map((a, k) => (
                <span key={k} className="php-action">
                  <SourceLink at={a.source} onOpen={onOpen} label={a.name} />
                  {a.route_names.length > 0 && <span className="ide-muted"> ({a.route_names.join(', ')})</span>}
                </span>
              ))}
            </span>
          </li>
        )}
      />
    );
  if (section === 'models')
    return (
      <Filtered
        items={laravel.models}
        label="Models"
        empty="No models were found"
        text={(m) => `${m.fqcn ?? m.name} ${m.table ?? ''}`}
        render={(m, i) => (
          <li key={i} className="php-row">
            <SourceLink at={{ rel_path: m.rel_path, line: 1, column: 1, symbol: null }} onOpen={onOpen} label={m.name} />
            {m.table && <span className="ide-muted">table {m.table}</span>}
            {m.fillable.length > 0 && <span className="ide-muted">fillable {m.fillable.join(', ')}</span>}
            {m.relations.map((r, k) => (
              <SourceLink key={k} at={r.source} onOpen={onOpen} label={`${r.name}: ${r.kind}${r.related_model ? ` ${r.related_model}` : ''}`} />
            ))}
          </li>
        )}
      />
    );
  if (section === 'migrations')
    return (
      <Filtered
        items={laravel.migrations}
        label="Migrations"
        empty="No migrations were found"
        text={(m) => `${m.rel_path} ${m.table ?? ''}`}
        render={(m, i) => (
          <li key={i} className="php-row">
            <SourceLink at={m.source} onOpen={onOpen} label={m.rel_path.split('/').pop()} />
            {m.table && <span className="ide-muted">{m.creates_table ? 'creates' : 'changes'} {m.table}</span>}
            {m.operations.length > 0 && <span className="ide-mono ide-muted">{m.operations.join(', ')}</span>}
          </li>
        )}
      />
    );
  if (section === 'views')
    return (
      <Filtered
        items={laravel.blade_templates}
        label="Blade views"
        empty="No Blade views were found"
        text={(t) => `${t.name} ${t.rel_path}`}
        render={(t, i) => (
          <li key={i} className="php-row">
            <SourceLink at={{ rel_path: t.rel_path, line: 1, column: 1, symbol: null }} onOpen={onOpen} label={t.name} />
            {t.extends && <span className="ide-muted">extends {t.extends}</span>}
            {t.sections.length > 0 && <span className="ide-muted">sections {t.sections.join(', ')}</span>}
            {t.components.length > 0 && <span className="ide-muted">components {t.components.join(', ')}</span>}
          </li>
        )}
      />
    );
  return null;
}

export function PhpPanel({ repoPath, trusted, onOpen }: { repoPath: string; trusted: boolean; onOpen: OpenAt }) {
  const state = useAsync(() => phpApi.state(repoPath), [repoPath, trusted]);
  const [section, setSection] = useState<Section>('overview');
  const s = state.data;
  const laravel = s?.laravel.detected ?? false;
  const sections: { id: Section; label: string }[] = [
    { id: 'overview', label: 'Project' },
    ...(laravel
      ? ([
          { id: 'routes', label: `Routes (${s!.laravel.routes.length})` },
          { id: 'controllers', label: `Controllers (${s!.laravel.controllers.length})` },
          { id: 'models', label: `Models (${s!.laravel.models.length})` },
          { id: 'migrations', label: `Migrations (${s!.laravel.migrations.length})` },
          { id: 'views', label: `Views (${s!.laravel.blade_templates.length})` },
          { id: 'commands', label: 'Artisan' },
        ] as const)
      : []),
    { id: 'tools', label: 'Tools' },
  ];
  const shown = sections.some((x) => x.id === section) ? section : 'overview';
  const idPrefix = 'qm-php';
  return (
    <section className="ide-panel php-panel" aria-label="PHP">
      <div className="ide-toolbar">
        <Button small busy={state.loading} onClick={() => void state.reload()}>
          Read the project again
        </Button>
        {state.loading && !s && <Spinner small label="Reading the PHP project" />}
      </div>
      <ErrorText error={state.error ? `The PHP project could not be read: ${state.error}` : null} />
      {s && (
        <>
          {[...s.notes, ...s.laravel.notes].map((n) => (
            <p key={n} className="ide-muted ide-note">
              {n}
            </p>
          ))}
          <Tabs tabs={sections} active={shown} onChange={(id) => setSection(id as Section)} label="PHP project" idPrefix={idPrefix} />
          <TabPanel idPrefix={idPrefix} id={shown}>
            {shown === 'overview' && <Overview state={s} onOpen={onOpen} />}
            {shown === 'tools' && <ToolList repoPath={repoPath} state={s} onOpen={onOpen} />}
            {shown === 'commands' && <ArtisanBox repoPath={repoPath} state={s} onOpen={onOpen} />}
            <Lists key={shown} section={shown} state={s} onOpen={onOpen} />
          </TabPanel>
        </>
      )}
    </section>
  );
}
