// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { wholeRowsHeight } from './wholeRows';

// A list at the top of the page whose rows have the given heights, scrolled by `scrolled` px.
function list(heights: number[], scrolled = 0): HTMLElement {
  const el = document.createElement('ul');
  let y = -scrolled;
  for (const h of heights) {
    const li = document.createElement('li');
    const top = y;
    li.getBoundingClientRect = () => ({ top, bottom: top + h, left: 0, right: 0, width: 0, height: h, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
    el.append(li);
    y += h;
  }
  el.getBoundingClientRect = () => ({ top: 0, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
  Object.defineProperty(el, 'scrollTop', { value: scrolled });
  return el;
}

describe('a capped list shows whole rows', () => {
  it.each([
    ['rows of one height: the cap falls to the last whole row', [28, 28, 28, 28, 28, 28, 28, 28, 28, 28], 0, 240, 224],
    ['rows of differing heights, measured as drawn', [30, 50, 30, 60, 30], 0, 150, 110],
    ['scrolled, the rows are counted from the list\'s start', [28, 28, 28, 28, 28, 28, 28, 28, 28, 28], 100, 240, 224],
    ['everything fits: the cap stays as it is', [28, 28], 0, 240, null],
    ['a first row taller than the cap: the cap stays', [300, 28], 0, 240, null],
    ['no cap', [28, 28], 0, NaN, null],
  ])('%s', (_name, heights, scrolled, cap, want) => expect(wholeRowsHeight(list(heights, scrolled), cap)).toBe(want));
});
