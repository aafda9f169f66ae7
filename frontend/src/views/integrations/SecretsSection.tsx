// Settings → Integrations → Secrets: the secret managers' own tools, whether each runs here, the
// locator of the secret it should fetch, and a test that tells whether the locator resolves. The
// secret itself is never shown.
import { useState } from 'react';
import { providersApi, type ProviderDescriptor } from '../../api/integrationProviders';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { FormOutcome } from './shared';

const examples: Record<string, string> = {
  '1password': 'op://vault/item/field',
  bitwarden: 'item name',
  hashicorp_vault: 'secret/app#field',
  aws_secrets: 'secret id',
  gcp_secrets: 'name#version',
  azure_keyvault: 'vault/name',
};

export default function SecretsSection() {
  const providers = useAsync(() => providersApi.secretsProviders(), []);
  return (
    <div className="settings-section" aria-labelledby="integrations-secrets-title">
      <h2 id="integrations-secrets-title" className="settings-h2">
        Secret managers
      </h2>
      <p className="settings-muted">
        Each works through its own command-line tool, signed in outside the workbench. Only the locator is kept.
      </p>
      <ErrorText error={providers.error} />
      {!providers.data && !providers.error && <Spinner label="Checking the secret managers' tools" />}
      {providers.data?.map((p) => <SecretRow key={p.id} provider={p} />)}
    </div>
  );
}

function SecretRow({ provider }: { provider: ProviderDescriptor }) {
  const [locator, setLocator] = useState(provider.configured_locator ?? '');
  const [note, setNote] = useState<string | null>(null);
  const [resolved, setResolved] = useState<boolean | null>(null);
  const act = useAction();
  return (
    <form
      className="settings-form settings-card"
      aria-label={provider.display}
      onSubmit={(e) => {
        e.preventDefault();
        setNote(null);
        void act.run(async () => {
          await providersApi.secretsSetLocator(provider.id, locator);
          setNote(locator.trim() === '' ? 'Forgot the locator.' : 'Saved the locator.');
        });
      }}
    >
      <h3 className="settings-h3 settings-row">
        {provider.display}{' '}
        {provider.installed ? <Badge tone="ok">installed</Badge> : <Badge tone="warn">not installed</Badge>}
      </h3>
      <Field label="Locator" hint={`For example ${examples[provider.id] ?? 'the secret’s name'}.`}>
        <input
          className="qm-input"
          value={locator}
          onChange={(e) => {
            setLocator(e.target.value);
            setResolved(null);
          }}
          spellCheck={false}
          autoComplete="off"
        />
      </Field>
      <div className="settings-row">
        <Button type="submit" busy={act.busy}>
          Save
        </Button>
        <Button
          variant="primary"
          disabled={act.busy || locator.trim() === ''}
          onClick={() => {
            setNote(null);
            setResolved(null);
            void act.run(async () => setResolved((await providersApi.secretsPull(provider.id, locator)).resolved));
          }}
        >
          Test
        </Button>
        {act.busy && <Spinner small label="Running the tool" />}
      </div>
      <ErrorText error={act.error} />
      {resolved !== null && (
        <p className="settings-muted" role="status">
          {resolved ? 'The locator resolves.' : 'The locator does not resolve to a secret.'}
        </p>
      )}
      <FormOutcome error={null} note={note} />
    </form>
  );
}
