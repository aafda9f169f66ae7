import { describe, expect, it } from 'vitest';
import { repoWindowPath } from './RepoWindow';

describe('the page of a repository window', () => {
  it.each([
    ['?repo=%2Fsrv%2Fapp', '/srv/app'],
    ['?repo=%2Fhome%2Fann%2Fmy%20code%2F%C3%A9t%C3%A9', '/home/ann/my code/été'],
    ['?repo=', null],
    ['', null],
    ['?other=1', null],
  ])('%s names %s', (search, want) => {
    expect(repoWindowPath(search)).toBe(want);
  });
});
