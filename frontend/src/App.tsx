import { useEffect, useState } from 'react';
import { listen } from './ipc';
import { probes } from './probes';

export default function App() {
  const [results, setResults] = useState<Record<string, string>>({});

  const [deepLinks, setDeepLinks] = useState<string[] | null>(null);

  // Links of the program's scheme opened elsewhere arrive as events.
  useEffect(() => {
    let stop: (() => Promise<void>) | undefined;
    listen<string>('qvx://deep-link', (url) => setDeepLinks((prev) => [...(prev ?? []), url])).then((unlisten) => {
      stop = unlisten;
      setDeepLinks((prev) => prev ?? []);
    });
    return () => {
      stop?.();
    };
  }, []);

  useEffect(() => {
    let live = true;
    for (const probe of probes) {
      probe.run().then((result) => {
        if (live) setResults((prev) => ({ ...prev, [probe.id]: result }));
      });
    }
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="app">
      <header className="app-header">
        <img className="app-icon" src="/icon.svg" alt="" width={40} height={40} />
        <h1>Quillmoor</h1>
      </header>
      <p className="app-tagline">Many repositories, one window.</p>
      <section className="probes" aria-label="Start-up checks">
        {probes.map((probe) => (
          <div className="probe" key={probe.id}>
            <span className="probe-label">{probe.label}</span>
            <span id={probe.id} className={`probe-status ${results[probe.id] === 'ok' ? 'ok' : ''}`}>
              {results[probe.id] ?? 'pending'}
            </span>
          </div>
        ))}
      </section>
      <section className="probes" aria-label="Deep links">
        <div className="probe">
          <span className="probe-label">Deep links</span>
          <span id="deep-links" className="probe-status">
            {deepLinks === null ? 'pending' : deepLinks.length === 0 ? 'none' : deepLinks.join('\n')}
          </span>
        </div>
      </section>
    </main>
  );
}
