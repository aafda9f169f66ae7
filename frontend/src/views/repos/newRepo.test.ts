import { describe, expect, it } from 'vitest';
import { cloneNextStep, foundUnderRoots, repoNameFromUrl } from './newRepo';

describe('new repositories', () => {
  it.each([
    ['https://example.com/team/app.git', 'app'],
    ['https://example.com/team/app/', 'app'],
    ['git@example.com:team/tool.git', 'tool'],
    ['git@example.com:tool.git', 'tool'],
    ['/srv/git/bare.git', 'bare'],
    ['  ssh://h/x/Y.GIT  ', 'Y'],
    ['', ''],
    ['https://h/..', ''],
  ])('repoNameFromUrl(%j) is %j', (url, name) => {
    expect(repoNameFromUrl(url)).toBe(name);
  });

  it.each([
    ['/home/me/code/app', true],
    ['/home/me/code/a/b/c', true],
    ['/home/me/code/a/b/c/d', false], // deeper than the search goes
    ['/home/me/code/.hidden/app', false], // discovery skips hidden folders
    ['/home/me/codex/app', false], // a sibling with the same start is not inside
    ['/elsewhere/app', false],
  ])('foundUnderRoots(%j) is %j', (path, found) => {
    expect(foundUnderRoots(path, ['/srv', '/home/me/code/'], 3)).toBe(found);
  });

  it.each([
    ["fatal: destination path '/c/app' already exists and is not an empty directory.", 'Choose another name'],
    ["fatal: Authentication failed for 'https://h/x.git/'", 'credentials'],
    ["fatal: unable to access 'https://h/x.git/': Could not resolve host: h", 'network'],
    ['warning: Could not find remote branch nope to clone.\nfatal: Remote branch nope not found in upstream origin', 'branch name'],
    ["fatal: '/nope' does not appear to be a git repository", 'no repository answered'],
  ])('says what to do after %j', (error, hint) => {
    expect(cloneNextStep(error)).toContain(hint);
  });
});
