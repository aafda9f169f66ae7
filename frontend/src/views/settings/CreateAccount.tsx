// Creating a QVX account from inside the program. The form's rules are the native side's (their
// texts shown beside the fields); when the service asks for the bot challenge, it runs in a window
// of its own that hands back only its token. The new account waits for its e-mail address to be
// verified; this device then connects through the usual sign-in. Service texts are shown as text.
import { useState } from 'react';
import { accountApi, api } from '../../api/commands';
import type { WebsiteAccountRegistrationResult, WebsiteAccountResponsiblePerson } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

const MAX_PEOPLE = 10;
const noPerson = (): WebsiteAccountResponsiblePerson => ({ full_name: '', email: '', phone: '' });

export function CreateAccount({ onClose }: { onClose: () => void }) {
  const bot = useAsync(() => accountApi.botCheck(), []);
  const action = useAction();
  const challenge = useAction();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [terms, setTerms] = useState(false);
  const [privacy, setPrivacy] = useState(false);
  const [identity, setIdentity] = useState<'human' | 'ai_agent'>('human');
  const [people, setPeople] = useState<WebsiteAccountResponsiblePerson[]>([noPerson()]);
  const [token, setToken] = useState<string | null>(null);
  const [created, setCreated] = useState<WebsiteAccountRegistrationResult | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const needsChallenge = bot.data?.enabled ?? false;

  const verify = () =>
    challenge.run(async () => {
      setToken((await accountApi.challenge(bot.data!.site_key)).token);
    });

  const submit = () =>
    action.run(async () => {
      try {
        setCreated(
          await accountApi.register({
            name,
            email,
            password,
            password_confirmation: confirmation,
            accept_terms: terms,
            accept_privacy: privacy,
            identity_type: identity,
            responsible_people: identity === 'ai_agent' ? people : [],
            ...(token ? { 'cf-turnstile-response': token } : {}),
          }),
        );
        setPassword('');
        setConfirmation('');
      } finally {
        // A challenge token is good for one attempt.
        setToken(null);
      }
    });

  const open = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => setOpenError(errorText(e)));
  };

  const setPerson = (i: number, change: Partial<WebsiteAccountResponsiblePerson>) =>
    setPeople((list) => list.map((p, at) => (at === i ? { ...p, ...change } : p)));

  if (created)
    return (
      <section className="settings-card account-card" aria-label="Create account">
        <h3 className="settings-h3">Check your e-mail</h3>
        <p role="status">{created.message}</p>
        <p className="settings-muted">
          The account for <span className="settings-strong">{created.email}</span> is created and waits for its address
          to be verified. Then connect this device.
        </p>
        <div className="settings-row">
          <Button variant="ghost" onClick={() => open(created.account_url)}>
            Your account
          </Button>
          <Button variant="ghost" onClick={() => open(created.terms_url)}>
            Terms
          </Button>
          <Button variant="ghost" onClick={() => open(created.privacy_url)}>
            Privacy policy
          </Button>
          <Button variant="primary" onClick={onClose}>
            Done
          </Button>
        </div>
        <ErrorText error={openError} />
      </section>
    );

  return (
    <section className="settings-card account-card" aria-label="Create account">
      <h3 className="settings-h3">Create a QVX account</h3>
      {bot.loading && !bot.data && <Spinner label="Asking the account service" />}
      <ErrorText error={bot.error} />
      <form
        className="account-page"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <Field label="Name" hint="Between 2 and 120 characters.">
          <input id="account-new-name" value={name} maxLength={200} autoComplete="name" onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="E-mail" hint="The address the account is verified with.">
          <input id="account-new-email" type="email" value={email} autoComplete="email" onChange={(e) => setEmail(e.target.value)} />
        </Field>
        <Field label="Password" hint="At least 12 characters with uppercase, lowercase, a number, and a symbol.">
          <input
            id="account-new-password"
            type="password"
            value={password}
            autoComplete="new-password"
            onChange={(e) => setPassword(e.target.value)}
          />
        </Field>
        <Field label="Confirm the password">
          <input
            id="account-new-confirmation"
            type="password"
            value={confirmation}
            autoComplete="new-password"
            onChange={(e) => setConfirmation(e.target.value)}
          />
        </Field>
        <fieldset className="settings-row" aria-label="Account for">
          <label>
            <input type="radio" name="identity" checked={identity === 'human'} onChange={() => setIdentity('human')} /> Human
          </label>
          <label>
            <input
              type="radio"
              name="identity"
              checked={identity === 'ai_agent'}
              onChange={() => setIdentity('ai_agent')}
            />{' '}
            AI agent / LLM
          </label>
        </fieldset>
        {identity === 'ai_agent' && (
          <div className="account-page" role="group" aria-label="Responsible people">
            <p className="settings-muted">
              An AI agent lists at least one responsible person (at most {MAX_PEOPLE}): a full name, a distinct e-mail
              address, and a phone number with 10 to 15 digits.
            </p>
            {people.map((p, i) => (
              <div className="settings-row" key={i} role="group" aria-label={`Responsible person ${i + 1}`}>
                <input
                  aria-label="Full name"
                  placeholder="Full name"
                  value={p.full_name}
                  onChange={(e) => setPerson(i, { full_name: e.target.value })}
                />
                <input
                  aria-label="E-mail"
                  placeholder="E-mail"
                  value={p.email}
                  onChange={(e) => setPerson(i, { email: e.target.value })}
                />
                <input
                  aria-label="Phone"
                  placeholder="Phone"
                  value={p.phone}
                  onChange={(e) => setPerson(i, { phone: e.target.value })}
                />
                {people.length > 1 && (
                  <Button variant="ghost" onClick={() => setPeople((list) => list.filter((_, at) => at !== i))}>
                    Remove
                  </Button>
                )}
              </div>
            ))}
            {people.length < MAX_PEOPLE && (
              <div className="settings-row">
                <Button onClick={() => setPeople((list) => [...list, noPerson()])}>Add a person</Button>
              </div>
            )}
          </div>
        )}
        <label className="settings-row">
          <input id="account-accept-terms" type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} /> I accept the QVX Terms of
          Service
        </label>
        <label className="settings-row">
          <input id="account-accept-privacy" type="checkbox" checked={privacy} onChange={(e) => setPrivacy(e.target.checked)} /> I accept the QVX
          Privacy Policy
        </label>
        {needsChallenge && (
          <div className="settings-row">
            {token ? (
              <Badge tone="ok">Verified</Badge>
            ) : (
              <Button onClick={() => void verify()} busy={challenge.busy}>
                Verify you are human
              </Button>
            )}
            <span className="settings-muted">The check opens in a window of its own.</span>
          </div>
        )}
        <ErrorText error={challenge.error} />
        <div className="settings-row">
          <Button
            type="submit"
            variant="primary"
            busy={action.busy}
            disabled={!bot.data || (needsChallenge && !token)}
          >
            Create account
          </Button>
          <Button variant="ghost" onClick={onClose} disabled={action.busy}>
            Cancel
          </Button>
        </div>
      </form>
      <ErrorText error={action.error} />
    </section>
  );
}
