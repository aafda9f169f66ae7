// A help icon beside an action: pressed, it shows the built-in explainer of the Git operation.
import { useState } from 'react';
import { textsApi, type InlineExplainer } from '../api/access';
import { Badge, Button, ErrorText } from './ui';
import { useAction } from '../lib/useAction';
import '../views/settings/settings.css';

/** A help icon that shows the explainer of `topic` when pressed. */
export function HelpIcon({ topic, label }: { topic: string; label: string }) {
  const [shown, setShown] = useState<InlineExplainer | null | undefined>(undefined);
  const { error, run } = useAction();
  return (
    <span className="settings-help">
      <Button
        small
        variant="ghost"
        aria-label={`Explain ${label}`}
        aria-expanded={shown !== undefined}
        onClick={() => (shown !== undefined ? setShown(undefined) : void run(async () => setShown(await textsApi.explainer(topic))))}
      >
        ?
      </Button>
      {shown !== undefined && (
        <span role="note" className="settings-help-text">
          {shown ? (
            <>
              <strong>{shown.topic}</strong>
              {shown.destructive && <Badge tone="danger">Can lose work</Badge>} {shown.plain_english}
              {shown.cli_equivalent && (
                <>
                  {' '}
                  <code>{shown.cli_equivalent}</code>
                </>
              )}
            </>
          ) : (
            'No explanation for this yet.'
          )}
        </span>
      )}
      <ErrorText error={error} />
    </span>
  );
}

