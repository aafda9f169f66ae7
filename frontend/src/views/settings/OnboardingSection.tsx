// Onboarding: the experience mode and the setup wizard, which can be run again at any time and
// applies its answers as at the first start.
import { useState } from 'react';
import { accessApi } from '../../api/access';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { SetupWizard } from '../onboarding/SetupWizard';
import { CommandTutor } from './CommandTutor';
import { LearningAids } from './LearningAids';
import { WhatBroke } from './WhatBroke';

export function OnboardingSection() {
  const mode = useAsync(() => accessApi.currentMode(), []);
  const [wizard, setWizard] = useState(false);
  const [applied, setApplied] = useState(false);
  const { busy, error, run } = useAction();

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Onboarding</h2>
      {mode.data === undefined ? (
        mode.error ? <ErrorText error={mode.error} /> : <Spinner />
      ) : (
        <Field label="Experience mode">
          <select
            aria-label="Experience mode"
            value={mode.data}
            disabled={busy}
            onChange={(e) => {
              const next = e.target.value;
              void run(async () => mode.set((await accessApi.setMode(next)).mode));
            }}
          >
            <option value="beginner">beginner</option>
            <option value="default">default</option>
            <option value="pro">pro</option>
          </select>
        </Field>
      )}
      <div className="settings-row">
        {!wizard && (
          <Button
            onClick={() => {
              setApplied(false);
              setWizard(true);
            }}
          >
            Run the setup wizard
          </Button>
        )}
        {applied && (
          <span className="settings-muted" role="status">
            The setup was applied.
          </span>
        )}
      </div>
      {wizard && (
        <SetupWizard
          onDone={async () => {
            setWizard(false);
            setApplied(true);
            await mode.reload();
          }}
          onSkip={() => setWizard(false)}
          skipLabel="Cancel"
        />
      )}
      <ErrorText error={error} />
      <CommandTutor />
      <WhatBroke />
      <LearningAids />
    </div>
  );
}
