// The failure of an AI request as the native side worded it, and the next step where there is
// one: without a chosen provider the way to Settings → AI, where one is picked and its key added.
import { noAiProvider } from '../../api/aiAsk';
import { Button, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useOptionalApp } from '../../state/app';
import './changes.css';

/** True when the failure says no provider is chosen or its key is missing. */
export function needsAiSetup(error: unknown): boolean {
  const text = errorText(error);
  return text === noAiProvider || /missing api key for provider/i.test(text);
}

export function AiErrorText({ error }: { error: unknown }) {
  const app = useOptionalApp();
  if (error === null || error === undefined || error === '') return null;
  return (
    <div className="qm-ai-error">
      <ErrorText error={error} />
      {app && needsAiSetup(error) && (
        <Button small variant="ghost" onClick={() => app.navigate({ view: 'settings', section: 'ai' })}>
          Open Settings → AI
        </Button>
      )}
    </div>
  );
}
