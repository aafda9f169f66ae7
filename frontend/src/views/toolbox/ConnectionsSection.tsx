// The toolbox's connections to outside services: each provider's settings and secret (kept in
// the desktop keyring, never shown again), whether it is configured, and what it gives: work
// items with their links, calendar entries, or a box to send a message. While the vault is locked
// a stored secret reads "locked", with the secret to enter again to unlock it.
import { useEffect, useState } from 'react';
import { toolboxApi, type CalendarEvent, type TrackerConfig, type TrackerItem } from '../../api/toolbox';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { StoredBadge, thenRecheck, useVaultLock, VaultLockNotice, type VaultLock } from '../../components/VaultLock';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { WebLink } from '../forge/tools/toolShared';
import { providers, type ProviderInfo } from './providers';

const blankConfig: TrackerConfig = { configured: false, project: null, base_url: null, extra: null };

export default function ConnectionsSection() {
  const all = useAsync(() => toolboxApi.connections(), []);
  const vault = useVaultLock([all.data]);
  const [chosen, setChosen] = useState(providers[0].key);
  const provider = providers.find((p) => p.key === chosen) ?? providers[0];
  const config = all.data?.[provider.key] ?? blankConfig;
  return (
    <section className="tb-section" aria-labelledby="tb-connections-title">
      <h2 id="tb-connections-title" className="tb-title">
        Connections
      </h2>
      <ErrorText error={all.error} />
      {all.loading && !all.data && <Spinner label="Reading the connections" />}
      <div className="tb-providers" role="group" aria-label="Providers">
        {providers.map((p) => (
          <button
            key={p.key}
            type="button"
            className="tb-provider"
            aria-pressed={p.key === chosen}
            onClick={() => setChosen(p.key)}
            id={`tb-provider-${p.key}`}
          >
            <span className="tb-grow">{p.name}</span>
            {all.data && <StoredBadge stored={!!all.data[p.key]?.configured} vault={vault} />}
          </button>
        ))}
      </div>
      <ProviderPanel key={provider.key} provider={provider} config={config} vault={vault} onChanged={all.reload} />
    </section>
  );
}

function ProviderPanel({
  provider,
  config,
  vault,
  onChanged,
}: {
  provider: ProviderInfo;
  config: TrackerConfig;
  vault: VaultLock;
  onChanged: () => Promise<void>;
}) {
  const [project, setProject] = useState(config.project ?? '');
  const [baseUrl, setBaseUrl] = useState(config.base_url ?? '');
  const [extra, setExtra] = useState(config.extra ?? '');
  const [token, setToken] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();
  // The stored settings arrive after the panel first shows.
  useEffect(() => {
    setProject(config.project ?? '');
    setBaseUrl(config.base_url ?? '');
    setExtra(config.extra ?? '');
  }, [config.project, config.base_url, config.extra]);
  const orNull = (shown: string | undefined, value: string) => (shown && value !== '' ? value : null);
  // "Webhook address (https)" names the secret "Webhook address".
  const secretName = provider.secret.replace(/\s*\(.*\)$/, '');
  return (
    <div className="tb-section" aria-label={`${provider.name} connection`}>
      <h3 className="tb-title">
        {provider.name}{' '}
        <StoredBadge stored={config.configured} vault={vault} />
      </h3>
      <VaultLockNotice
        vault={vault}
        secrets={config.configured ? [{ label: provider.secret, store: (value) => toolboxApi.connectionSetToken(provider.key, value) }] : []}
        onUnlocked={onChanged}
      />
      <form
        className="tb-form"
        aria-label={`${provider.name} settings`}
        onSubmit={(e) => {
          e.preventDefault();
          setNote(null);
          void act.run(async () => {
            const typed = token.trim() !== '';
            const after = await toolboxApi.connectionSetConfig(
              provider.key,
              orNull(provider.project, project),
              orNull(provider.baseUrl, baseUrl),
              orNull(provider.extra, extra),
            );
            // A token goes only to the site it was saved for: a site at another address forgets it.
            const forgotten = config.configured && !after.configured && !typed;
            if (typed) {
              await toolboxApi.connectionSetToken(provider.key, token);
              setToken('');
            }
            await onChanged();
            setNote(
              forgotten
                ? `Saved the ${provider.name} connection. The saved token was for the old site, so it was removed: enter it again for the new one.`
                : `Saved the ${provider.name} connection.`,
            );
          });
        }}
      >
        {provider.project && (
          <Field label={provider.project}>
            <input value={project} onChange={(e) => setProject(e.target.value)} spellCheck={false} />
          </Field>
        )}
        {provider.baseUrl && (
          <Field label={provider.baseUrl}>
            <input value={baseUrl} onChange={(e) => setBaseUrl(e.target.value)} spellCheck={false} placeholder="https://" />
          </Field>
        )}
        {provider.extra && (
          <Field label={provider.extra}>
            <input value={extra} onChange={(e) => setExtra(e.target.value)} spellCheck={false} />
          </Field>
        )}
        <Field label={provider.secret} hint={config.configured ? 'Stored in the keyring. Type a new one to replace it.' : 'Kept in the desktop keyring.'}>
          <input type="password" value={token} onChange={(e) => setToken(e.target.value)} autoComplete="off" />
        </Field>
        <div className="tb-row">
          <Button type="submit" variant="primary" busy={act.busy}>
            Save connection
          </Button>
          {config.configured && (
            <Button
              variant="ghost"
              disabled={act.busy}
              onClick={() =>
                void act.run(async () => {
                  await toolboxApi.connectionSetToken(provider.key, '');
                  await onChanged();
                  setNote(`Removed the ${provider.name} ${secretName}.`);
                })
              }
            >
              Remove {secretName}
            </Button>
          )}
        </div>
        <ErrorText error={act.error} />
        {note && (
          <p className="tb-ok" role="status">
            {note}
          </p>
        )}
      </form>
      {provider.use.kind === 'items' && <WorkItems provider={provider} command={provider.use.command} vault={vault} />}
      {provider.use.kind === 'calendar' && <Calendar provider={provider} command={provider.use.command} vault={vault} />}
      {provider.use.kind === 'chat' && <SendBox provider={provider} command={provider.use.command} vault={vault} />}
    </div>
  );
}

function WorkItems({
  provider,
  command,
  vault,
}: {
  provider: ProviderInfo;
  command: Extract<ProviderInfo['use'], { kind: 'items' }>['command'];
  vault: VaultLock;
}) {
  const [items, setItems] = useState<TrackerItem[] | null>(null);
  const [jql, setJql] = useState('');
  const [limit, setLimit] = useState(25);
  const act = useAction();
  return (
    <div className="tb-form" aria-label={`${provider.name} work items`}>
      <div className="tb-row">
        {command === 'jira_list_issues' && (
          <Field label="JQL (empty: the project's issues)">
            <input value={jql} onChange={(e) => setJql(e.target.value)} spellCheck={false} />
          </Field>
        )}
        <Field label="At most">
          <input type="number" min={0} max={100} value={limit} onChange={(e) => setLimit(Math.max(0, Number(e.target.value) || 0))} />
        </Field>
        <Button
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              setItems(null);
              setItems(await thenRecheck(vault, () => toolboxApi.workItems(command, limit, jql.trim() ? jql : null)));
            })
          }
        >
          List work items
        </Button>
      </div>
      <ErrorText error={act.error} />
      {items && items.length === 0 && <p className="tb-muted">No work items.</p>}
      {items && items.length > 0 && (
        <ul className="tb-list" aria-label={`${provider.name} items`}>
          {items.map((item, i) => (
            <li key={`${item.key}-${i}`} className="tb-item">
              <div className="tb-item-head">
                <WebLink url={item.url}>{item.key || '(no key)'}</WebLink>
                <span className="tb-name tb-grow">{item.title || '(no title)'}</span>
                {item.state && <Badge>{item.state}</Badge>}
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Calendar({
  provider,
  command,
  vault,
}: {
  provider: ProviderInfo;
  command: 'google_calendar_list' | 'outlook_calendar_list';
  vault: VaultLock;
}) {
  const [events, setEvents] = useState<CalendarEvent[] | null>(null);
  const act = useAction();
  return (
    <div className="tb-form" aria-label={`${provider.name} events`}>
      <div className="tb-row">
        <Button
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              setEvents(null);
              setEvents(await thenRecheck(vault, () => toolboxApi.calendar(command, 25)));
            })
          }
        >
          List coming events
        </Button>
      </div>
      <ErrorText error={act.error} />
      {events && events.length === 0 && <p className="tb-muted">No events.</p>}
      {events && events.length > 0 && (
        <ul className="tb-list" aria-label={`${provider.name} event list`}>
          {events.map((ev, i) => (
            <li key={`${ev.id}-${i}`} className="tb-item">
              <div className="tb-item-head">
                {ev.url ? <WebLink url={ev.url}>{ev.title}</WebLink> : <span className="tb-name">{ev.title}</span>}
                <span className="tb-grow" />
                <span className="tb-muted">
                  {ev.start}
                  {ev.end ? ` – ${ev.end}` : ''}
                </span>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function SendBox({
  provider,
  command,
  vault,
}: {
  provider: ProviderInfo;
  command: Extract<ProviderInfo['use'], { kind: 'chat' }>['command'];
  vault: VaultLock;
}) {
  const [text, setText] = useState('');
  const [channel, setChannel] = useState('');
  const [sent, setSent] = useState<string | null>(null);
  const act = useAction();
  return (
    <form
      className="tb-form"
      aria-label={`Send to ${provider.name}`}
      onSubmit={(e) => {
        e.preventDefault();
        setSent(null);
        void act.run(async () => {
          const result = await thenRecheck(vault, () => toolboxApi.send(command, text, channel.trim() ? channel : null));
          setText('');
          setSent(result.detail ? `Sent. ${provider.name} answered: ${result.detail}` : 'Sent.');
        });
      }}
    >
      {command === 'mattermost_send' && (
        <Field label="Channel (empty: the webhook's own)">
          <input value={channel} onChange={(e) => setChannel(e.target.value)} />
        </Field>
      )}
      <Field label="Message">
        <textarea value={text} onChange={(e) => setText(e.target.value)} />
      </Field>
      <div className="tb-row">
        <Button type="submit" variant="primary" busy={act.busy}>
          Send
        </Button>
      </div>
      <ErrorText error={act.error} />
      {sent && (
        <p className="tb-ok" role="status">
          {sent}
        </p>
      )}
    </form>
  );
}
