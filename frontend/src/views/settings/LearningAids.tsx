// The Git learning texts: the cheat sheet, the keyboard shortcuts and the voice intents (listed:
// the window does not listen for them).
import { textsApi } from '../../api/access';
import { ErrorText, Spinner } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';

export function LearningAids() {
  const sheet = useAsync(() => textsApi.cheatsheet(), []);
  const keys = useAsync(() => textsApi.shortcuts(), []);
  const voice = useAsync(() => textsApi.voiceIntents(), []);
  return (
    <>
      <h2 className="settings-h2">Git cheat sheet</h2>
      {!sheet.data ? (
        sheet.error ? <ErrorText error={sheet.error} /> : <Spinner />
      ) : (
        sheet.data.sections.map((s) => (
          <section key={s.title} aria-label={s.title}>
            <h3 className="settings-h3">{s.title}</h3>
            <dl className="settings-cheats">
              {s.entries.map((e) => (
                <div key={e.label}>
                  <dt>
                    {e.label}: <code>{e.command}</code>
                  </dt>
                  <dd className="settings-muted">{e.explainer}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))
      )}
      <h2 className="settings-h2">Keyboard shortcuts</h2>
      {!keys.data ? (
        keys.error ? <ErrorText error={keys.error} /> : <Spinner />
      ) : (
        <table className="settings-table" aria-label="Keyboard shortcuts">
          <thead>
            <tr>
              <th>Keys</th>
              <th>Action</th>
              <th>Group</th>
              <th>Where</th>
            </tr>
          </thead>
          <tbody>
            {keys.data.map((k, i) => (
              <tr key={i}>
                <td>
                  <kbd>{k.keys}</kbd>
                </td>
                <td>{k.label}</td>
                <td>{k.category}</td>
                <td>{k.context}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <h2 className="settings-h2">Voice intents</h2>
      {!voice.data ? (
        voice.error ? <ErrorText error={voice.error} /> : <Spinner />
      ) : (
        <ul aria-label="Voice intents">
          {voice.data.map((v) => (
            <li key={v.id}>
              <strong>{v.label}</strong>: “{v.phrases.join('”, “')}”
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
