import type { PointerEvent } from 'react';

/**
 * Follows a drag that began with `e` on a handle: the handle takes the pointer, and until the
 * button is let go `onMove` gets how far the pointer has gone from where it was pressed.
 */
export function followDrag(e: PointerEvent<HTMLElement>, onMove: (dx: number, dy: number) => void): void {
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  const target = e.currentTarget;
  target.setPointerCapture?.(e.pointerId);
  const move = (m: globalThis.PointerEvent) => onMove(m.clientX - x0, m.clientY - y0);
  const up = () => {
    target.removeEventListener('pointermove', move);
    target.removeEventListener('pointerup', up);
  };
  target.addEventListener('pointermove', move);
  target.addEventListener('pointerup', up);
}
