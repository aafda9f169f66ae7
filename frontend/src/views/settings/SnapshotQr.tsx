// A QR code of a text, drawn as SVG squares (no markup injected, so the page's policy holds).
import qrcode from 'qrcode-generator';
import { useMemo } from 'react';
import { ErrorText } from '../../components/ui';

/** The QR modules of the text (true = dark), smallest version that holds it at low correction; null when it does not fit. */
export function qrModules(text: string): boolean[][] | null {
  try {
    const qr = qrcode(0, 'L');
    qr.addData(text, 'Byte');
    qr.make();
    const n = qr.getModuleCount();
    return Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => qr.isDark(r, c)));
  } catch {
    return null;
  }
}

export function SnapshotQr({ text, label }: { text: string; label: string }) {
  const modules = useMemo(() => qrModules(text), [text]);
  if (!modules) return <ErrorText error="The payload is too long for one QR code." />;
  const n = modules.length;
  const quiet = 4;
  const cells: string[] = [];
  modules.forEach((row, r) => row.forEach((dark, c) => dark && cells.push(`M${c + quiet} ${r + quiet}h1v1h-1z`)));
  return (
    <div className="snapshot-qr">
      <svg viewBox={`0 0 ${n + 2 * quiet} ${n + 2 * quiet}`} role="img" aria-label={label} shapeRendering="crispEdges">
        <path d={cells.join('')} fill="#000" />
      </svg>
    </div>
  );
}
