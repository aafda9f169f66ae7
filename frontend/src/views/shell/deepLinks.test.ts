import { expect, it } from 'vitest';
import { parseDeepLink } from './deepLinks';

it.each([
  ['qvx://open?path=/home/me/code/app', { kind: 'open-repo', path: '/home/me/code/app' }],
  ['qvx://open/repo?path=%2Fsrv%2Fa%20b', { kind: 'open-repo', path: '/srv/a b' }],
  ['qvx://settings', { kind: 'settings' }],
  // Relative or missing paths never open anything.
  ['qvx://open?path=code/app', { kind: 'show', url: 'qvx://open?path=code/app' }],
  ['qvx://open/repo?id=7', { kind: 'show', url: 'qvx://open/repo?id=7' }],
  ['https://example.invalid/open?path=/x', { kind: 'show', url: 'https://example.invalid/open?path=/x' }],
  ['not a url', { kind: 'show', url: 'not a url' }],
])('%s', (url, expected) => {
  expect(parseDeepLink(url)).toEqual(expected);
});
