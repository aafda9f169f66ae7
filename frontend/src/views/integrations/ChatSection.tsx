// Settings → Integrations → Chat: Slack's two credentials (an incoming webhook's address and a bot
// token, each kept in the desktop keyring and never shown again), storing and removing each, and a
// message sent through whichever applies: the bot when a channel is named, else the webhook. While
// the vault is locked a stored credential reads "locked", with one to enter again to unlock it.
import { useState } from 'react';
import { integrationsApi, type SlackSendResult, type SlackStatus } from '../../api/integrations';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { StoredBadge, thenRecheck, useVaultLock, VaultLockNotice, type UnlockSecret, type VaultLock } from '../../components/VaultLock';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { FormOutcome, SecretField } from './shared';

export default function ChatSection() {
  const status = useAsync(() => integrationsApi.slackStatus(), []);
  const vault = useVaultLock([status.data]);
  const stored: UnlockSecret[] = [];
  if (status.data?.webhook_configured) stored.push({ label: 'Webhook address', store: integrationsApi.slackStoreWebhook });
  if (status.data?.bot_configured) stored.push({ label: 'Bot or user token', store: integrationsApi.slackStoreBotToken });
  return (
    <div className="settings-section" aria-labelledby="integrations-slack-title">
      <h2 id="integrations-slack-title" className="settings-h2">
        Slack
      </h2>
      <p className="settings-muted">
        Post with an incoming webhook (to the channel it was made for) or with a bot token (to a channel you name). Both
        stay in the desktop keyring.
      </p>
      <ErrorText error={status.error} />
      {!status.data && !status.error && <Spinner label="Reading the Slack credentials" />}
      {status.data && (
        <>
          <VaultLockNotice vault={vault} secrets={stored} onUnlocked={status.reload} />
          <CredentialForm
            label="Incoming webhook"
            field="Webhook address"
            placeholder="https://hooks.slack.com/services/…"
            stored={status.data.webhook_configured}
            save={integrationsApi.slackStoreWebhook}
            remove={integrationsApi.slackRemoveWebhook}
            vault={vault}
            onChanged={status.reload}
          />
          <CredentialForm
            label="Bot token"
            field="Bot or user token"
            placeholder="xoxb-…"
            stored={status.data.bot_configured}
            save={integrationsApi.slackStoreBotToken}
            remove={integrationsApi.slackRemoveBotToken}
            vault={vault}
            onChanged={status.reload}
          />
          <SendForm status={status.data} vault={vault} />
        </>
      )}
    </div>
  );
}

function CredentialForm({
  label,
  field,
  placeholder,
  stored,
  save,
  remove,
  vault,
  onChanged,
}: {
  label: string;
  field: string;
  placeholder: string;
  stored: boolean;
  save: (value: string) => Promise<null>;
  remove: () => Promise<null>;
  vault: VaultLock;
  onChanged: () => Promise<void>;
}) {
  const [value, setValue] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();
  return (
    <form
      className="settings-form settings-card"
      aria-label={label}
      onSubmit={(e) => {
        e.preventDefault();
        setNote(null);
        void act.run(async () => {
          await save(value);
          setValue('');
          await onChanged();
          setNote(`Stored the ${label.toLowerCase()}.`);
        });
      }}
    >
      <h3 className="settings-h3 settings-row">
        {label} <StoredBadge stored={stored} vault={vault} yes="stored" no="not stored" />
      </h3>
      <SecretField label={field} stored={stored} value={value} onChange={setValue} placeholder={placeholder} />
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={act.busy} disabled={value.trim() === ''}>
          Store
        </Button>
        {stored && (
          <Button
            variant="ghost"
            disabled={act.busy}
            onClick={() => {
              setNote(null);
              void act.run(async () => {
                await remove();
                await onChanged();
                setNote(`Removed the ${label.toLowerCase()}.`);
              });
            }}
          >
            Remove
          </Button>
        )}
      </div>
      <FormOutcome error={act.error} note={note} />
    </form>
  );
}

function SendForm({ status, vault }: { status: SlackStatus; vault: VaultLock }) {
  const [text, setText] = useState('');
  const [channel, setChannel] = useState('');
  const [answer, setAnswer] = useState<SlackSendResult | null>(null);
  const act = useAction();
  const none = !status.webhook_configured && !status.bot_configured;
  const route = status.bot_configured && (channel.trim() !== '' || !status.webhook_configured) ? 'the bot token' : 'the webhook';
  return (
    <form
      className="settings-form settings-card"
      aria-label="Send a Slack message"
      onSubmit={(e) => {
        e.preventDefault();
        setAnswer(null);
        void act.run(async () => {
          setAnswer(await thenRecheck(vault, () => integrationsApi.slackSend({ text, channel: channel.trim() === '' ? null : channel.trim() })));
        });
      }}
    >
      <h3 className="settings-h3">Send a message</h3>
      <Field label="Message">
        <textarea className="qm-input" rows={3} value={text} onChange={(e) => setText(e.target.value)} />
      </Field>
      <Field label="Channel" hint="For the bot token (a name such as #dev, or a channel id). The webhook posts to its own channel.">
        <input className="qm-input" value={channel} onChange={(e) => setChannel(e.target.value)} spellCheck={false} />
      </Field>
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={act.busy} disabled={text === '' || none}>
          Send
        </Button>
        <span className="settings-muted">{none ? 'Store a webhook or a bot token first.' : `Goes through ${route}.`}</span>
      </div>
      <ErrorText error={act.error} />
      {answer?.ok && (
        <p className="settings-muted" role="status">
          Sent{answer.channel ? ` to ${answer.channel}` : ''}
          {answer.ts ? ` (message ${answer.ts})` : ''}.
        </p>
      )}
      {answer && !answer.ok && <ErrorText error={`Slack did not take the message: ${answer.error ?? 'it gave no reason.'}`} />}
    </form>
  );
}
