// Accessibility: the text size, reduced motion, the announcer and its politeness, the focus
// indicators and a reset; the right-to-left layout and sound effects; captions and haptics as
// stored. Every change is applied to the page at once.
import { useState } from 'react';
import { Button, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { accessApi, type A11yFeedbackPrefs, type A11yPrefs } from '../../api/access';
import { applyA11yPrefs, applyFeedbackPrefs } from '../../lib/a11y';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { errorText } from '../../lib/format';
import { TEXT_SIZES, textSize, withTextSize } from '../../lib/textSize';
import { useApp } from '../../state/app';

export function AccessibilitySection() {
  const prefs = useAsync(() => accessApi.prefs(), []);
  const feedback = useAsync(() => accessApi.feedback(), []);
  const { busy, error, run } = useAction();

  const change = (work: () => Promise<A11yPrefs>) =>
    void run(async () => {
      const next = await work();
      applyA11yPrefs(next);
      prefs.set(next);
    });
  const changeFeedback = (work: () => Promise<A11yFeedbackPrefs>) =>
    void run(async () => {
      const next = await work();
      applyFeedbackPrefs(next);
      feedback.set(next);
    });

  const p = prefs.data;
  const f = feedback.data;
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Accessibility</h2>
      <TextSize />
      {!p ? (
        prefs.error ? <ErrorText error={prefs.error} /> : <Spinner />
      ) : (
        <>
          <Field label="Reduced motion" hint="Auto follows the system setting.">
            <select
              aria-label="Reduced motion"
              value={p.reduced_motion}
              disabled={busy}
              onChange={(e) => change(() => accessApi.setReducedMotion(e.target.value))}
            >
              {!['auto', 'on', 'off'].includes(p.reduced_motion) && <option value={p.reduced_motion}>{p.reduced_motion}</option>}
              <option value="auto">Auto</option>
              <option value="on">On</option>
              <option value="off">Off</option>
            </select>
          </Field>
          <div className="settings-row">
            <Toggle
              label="Screen reader announcer"
              checked={p.announcer_enabled}
              disabled={busy}
              onChange={(on) => change(() => accessApi.setAnnouncer(on))}
            />
            <span>Screen reader announcer</span>
          </div>
          <Field label="Announcement politeness">
            <select
              aria-label="Announcement politeness"
              value={p.default_politeness}
              disabled={busy || !p.announcer_enabled}
              onChange={(e) => change(() => accessApi.setPoliteness(e.target.value))}
            >
              {!['polite', 'assertive'].includes(p.default_politeness) && (
                <option value={p.default_politeness}>{p.default_politeness}</option>
              )}
              <option value="polite">Polite</option>
              <option value="assertive">Assertive</option>
            </select>
          </Field>
          <div className="settings-row">
            <Toggle
              label="Focus ring always visible"
              checked={p.focus_ring_always_visible}
              disabled={busy}
              onChange={(on) => change(() => accessApi.setFocusRing(on))}
            />
            <span>Focus ring always visible</span>
          </div>
          <div className="settings-row">
            <Toggle
              label="High-visibility focus"
              checked={p.high_visibility_focus}
              disabled={busy}
              onChange={(on) => change(() => accessApi.setHighVisibilityFocus(on))}
            />
            <span>High-visibility focus</span>
          </div>
          <div className="settings-row">
            <Button disabled={busy} onClick={() => change(async () => (await accessApi.reset()).prefs)}>
              Reset
            </Button>
          </div>
        </>
      )}
      <h2 className="settings-h2">Display and feedback</h2>
      {!f ? (
        feedback.error ? <ErrorText error={feedback.error} /> : <Spinner />
      ) : (
        <>
          <div className="settings-row">
            <Toggle
              label="Right-to-left layout"
              checked={f.rtl}
              disabled={busy}
              onChange={(on) => changeFeedback(() => accessApi.setRtl(on))}
            />
            <span>Right-to-left layout</span>
          </div>
          <div className="settings-row">
            <Toggle
              label="Sound effects"
              checked={f.sound_effects}
              disabled={busy}
              onChange={(on) => changeFeedback(() => accessApi.setSoundEffects(on))}
            />
            <span>Sound effects</span>
          </div>
          <p className="settings-muted">
            Closed captions: {f.closed_captions ? 'on' : 'off'} · Haptic feedback: {f.haptic_feedback ? 'on' : 'off'} ·
            Right-to-left languages: {f.rtl_locales.join(', ') || 'none'}
          </p>
        </>
      )}
      <ErrorText error={error} />
    </div>
  );
}

/** The size of text and everything around it, for the whole window; kept in the settings file. */
function TextSize() {
  const { config, saveConfig } = useApp();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!config) return null;
  const current = textSize(config);
  return (
    <>
      <Field label="Text size" hint="Makes text, and the space around it, larger or smaller in the whole window.">
        <select
          aria-label="Text size"
          value={current}
          disabled={busy}
          onChange={(e) => {
            setBusy(true);
            setError(null);
            saveConfig(withTextSize(config, Number(e.target.value)))
              .catch((err) => setError(`${errorText(err)} The text size was not changed.`))
              .finally(() => setBusy(false));
          }}
        >
          {!TEXT_SIZES.includes(current) && <option value={current}>{current}%</option>}
          {TEXT_SIZES.map((size) => (
            <option key={size} value={size}>
              {size}%{size === 100 ? ' (standard)' : ''}
            </option>
          ))}
        </select>
      </Field>
      <ErrorText error={error} />
    </>
  );
}
