// Subscribing to native events from components: the subscription ends with the component,
// also when it ends before the subscription was confirmed.
import { useEffect, useRef } from 'react';
import { listen } from '../ipc';

export function useNativeEvent<T = unknown>(name: string, handler: (payload: T) => void, enabled = true): void {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    if (!enabled) return;
    let stop: (() => Promise<void>) | null = null;
    let ended = false;
    listen<T>(name, (p) => ref.current(p)).then(
      (unlisten) => {
        if (ended) void unlisten().catch(() => undefined);
        else stop = unlisten;
      },
      () => undefined,
    );
    return () => {
      ended = true;
      if (stop) void stop().catch(() => undefined);
    };
  }, [name, enabled]);
}
