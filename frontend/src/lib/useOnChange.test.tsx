import { fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useEffect, useLayoutEffect, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { useOnChange } from './useOnChange';

// A field that starts from `value` and is replaced by it when it changes, as the forms use it.
function Draft({ value }: { value: string }) {
  const [text, setText] = useState(value);
  useOnChange(value, () => setText(value));
  return <input aria-label="draft" value={text} onChange={(e) => setText(e.target.value)} />;
}

describe('useOnChange', () => {
  it('keeps what is typed until the value it starts from changes, in strict mode too', () => {
    const { rerender } = render(
      <StrictMode>
        <Draft value="5" />
      </StrictMode>,
    );
    const field = screen.getByLabelText('draft') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '7' } });
    // The same value again (a new reading of something else) leaves the edit alone.
    rerender(
      <StrictMode>
        <Draft value="5" />
      </StrictMode>,
    );
    expect(field.value).toBe('7');
    rerender(
      <StrictMode>
        <Draft value="9" />
      </StrictMode>,
    );
    expect(field.value).toBe('9');
  });

  it('does not replace an edit that lands before the first render ran its effects', () => {
    // A layout effect runs in the commit itself, before the passive effects: its update stands
    // for a keystroke that arrives there. A replacement run by the first render's own effects
    // would be queued after it and win.
    function Early({ replaceOnMount }: { replaceOnMount: boolean }) {
      const [text, setText] = useState('5');
      useLayoutEffect(() => setText('7'), []);
      useOnChange('5', () => setText('5'));
      useEffect(() => {
        if (replaceOnMount) setText('5');
      }, [replaceOnMount]);
      return <span data-testid="early">{text}</span>;
    }
    const { unmount } = render(<Early replaceOnMount={false} />);
    expect(screen.getByTestId('early').textContent).toBe('7');
    unmount();
    // The plain effect the forms used before drops that edit: what the test would catch.
    render(<Early replaceOnMount />);
    expect(screen.getByTestId('early').textContent).toBe('5');
  });
});
