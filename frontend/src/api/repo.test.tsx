import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorText } from '../components/ui';
import { GitOutputView } from '../views/refs/shared';
import { GitOpOutput } from '../views/workbench/GitOpOutput';
import { native } from '../test/fakeNative';
import { fileEntry } from '../views/changes/fixtures';
import { actionPaths, changeMark, changesInTheWay, cleanGitText, failureReason, gateVerdict, readMergeMessage, remoteOutcome, type ChangeGroup } from './repo';
import type { FileEntry, GitOutput, PushDecision } from './types';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);

function out(exit_code: number | null, stdout = '', stderr = ''): GitOutput {
  return { stdout, stderr, exit_code, command: 'git push' };
}

describe('remoteOutcome', () => {
  it.each([
    ['a clean exit is success with git\'s words', out(0, '', 'To origin\n   abc..def  main -> main\n'), true, 'To origin\n   abc..def  main -> main'],
    ['a clean exit with no words still says something', out(0), true, 'Done.'],
    ['a non-zero exit is a failure, with the exact error text', out(1, '', 'fatal: no upstream configured\n'), false, 'fatal: no upstream configured'],
    ['a failure that wrote only to stdout keeps those words', out(128, 'rejected: stale info', ''), false, 'rejected: stale info'],
    ['a silent failure names its exit code', out(2), false, 'git ended with exit code 2.'],
    ['a run ended by a signal is a failure, not a success', out(null), false, 'git was stopped before it finished.'],
  ])('%s', (_name, output, ok, text) => {
    const r = remoteOutcome(output);
    expect(r.ok).toBe(ok);
    expect(r.text).toBe(text);
  });
});

function decision(extra: Partial<PushDecision>): PushDecision {
  return { kind: null, reasons: [], require_confirm: false, require_2fa: false, secret_findings: [], branch: 'main', force: false, ...extra };
}

describe('gateVerdict', () => {
  it.each([
    ['allowed', { allow: true, error: null }, 'allow'],
    ['read-only is final', { allow: false, error: decision({ kind: 'ReadOnly', reasons: ['Repo is marked read-only.'] }) }, 'refused'],
    ['locked is final', { allow: false, error: decision({ kind: 'Locked', reasons: ['x'] }) }, 'refused'],
    ['a protected branch is final', { allow: false, error: decision({ kind: 'BlockMain', reasons: ['x'] }) }, 'refused'],
    ['a force push to a protected branch is final', { allow: false, error: decision({ kind: 'ForceToProtected', reasons: ['x'] }) }, 'refused'],
    ['flagged secrets can be pushed after review', { allow: false, error: decision({ kind: 'SecretsFound', reasons: ['x'], secret_findings: [{ file: 'a' }] }) }, 'confirm'],
    ['a secret scan that could not run is final', { allow: false, error: decision({ kind: 'SecretsFound', reasons: ['The push is held back: the secret scan could not run: x'] }) }, 'refused'],
    ['confirm-before-push asks', { allow: false, error: decision({ require_confirm: true, reasons: ['Confirm-before-push is enabled for this repo.'] }) }, 'confirm'],
    ['a second factor cannot be waived here', { allow: false, error: decision({ require_confirm: true, require_2fa: true, reasons: ['x'] }) }, 'second-factor'],
  ] as const)('%s', (_name, res, kind) => {
    expect(gateVerdict(res as never).kind).toBe(kind);
  });

  it('keeps the gate\'s reasons word for word and supplies one when there are none', () => {
    const v = gateVerdict({ allow: false, error: decision({ require_confirm: true, reasons: ['Force-push requires explicit confirmation.'] }) });
    expect(v.kind === 'confirm' && v.reasons).toEqual(['Force-push requires explicit confirmation.']);
    const bare = gateVerdict({ allow: false, error: decision({ require_confirm: true }) });
    expect(bare.kind === 'confirm' && bare.reasons.length).toBe(1);
  });
});

const entry = fileEntry;

describe('rows of the changes list', () => {
  it.each<[string, FileEntry, ChangeGroup, string]>([
    ['a new file with later edits shows as added where staged', entry('a.txt', 'AM', { is_new: true }), 'staged', 'A'],
    ['... and as modified among the unstaged changes', entry('a.txt', 'AM', { is_new: true }), 'unstaged', 'M'],
    ['a staged rename', entry('b.txt', 'R ', { is_renamed: true, old_path: 'a.txt' }), 'staged', 'R'],
    ['a deletion in the work tree', entry('c.txt', ' D', { is_deleted: true }), 'unstaged', 'D'],
    ['an untracked file', entry('d.txt', '??', { is_new: true }), 'untracked', 'U'],
    ['a conflict', entry('e.txt', 'UU', { is_conflicted: true }), 'conflicted', 'C'],
  ])('%s', (_name, e, group, letter) => {
    expect(changeMark(e, group).letter).toBe(letter);
  });

  it('names both sides of a rename on the side the group shows, and only there', () => {
    const renamedInIndex = entry('new.txt', 'RM', { is_renamed: true, old_path: 'old.txt' });
    expect(actionPaths([renamedInIndex], 'staged')).toEqual(['new.txt', 'old.txt']);
    // The work tree only edits the already renamed file: the old name is not touched there.
    expect(actionPaths([renamedInIndex], 'unstaged')).toEqual(['new.txt']);
    expect(actionPaths([entry('x', 'M '), entry('y', 'A ')], 'staged')).toEqual(['x', 'y']);
  });
});

describe('failureReason', () => {
  it.each([
    ['pull', 'hint: You have divergent branches and need to specify how to reconcile them.\nfatal: Need to specify how to reconcile divergent branches.', 'Choose Merge or Rebase'],
    ['push', ' ! [rejected]        main -> main (non-fast-forward)\nerror: failed to push some refs', 'Pull first, then push again.'],
    ['publish', ' ! [rejected]        main -> main (fetch first)', 'Pull first, then push again.'],
    // A refusal on the remote's side is not cured by pulling.
    ['push', ' ! [remote rejected] main -> main (pre-receive hook declined)\nerror: failed to push some refs to \'x\'', 'failed to push some refs to \'x\''],
    ['pull', 'CONFLICT (content): Merge conflict in a.txt\nAutomatic merge failed; fix conflicts and then commit the result.', 'Resolve them in the Conflicts tab'],
    ['pull', 'error: cannot pull with rebase: You have unstaged changes.\nerror: please commit or stash them.', 'Commit or stash them'],
    ['pull', 'There is no tracking information for the current branch.', 'Publish it first.'],
    ['fetch', "fatal: Authentication failed for 'https://example.invalid/r.git/'", 'refused the credentials'],
    ['fetch', "fatal: 'origin' does not appear to be a git repository\nfatal: Could not read from remote repository.", 'could not be reached'],
    ['fetch', 'warning: something\nfatal: bad object refs/remotes/origin/x', 'bad object refs/remotes/origin/x'],
    ['fetch', '', 'git did not finish it.'],
  ] as const)('%s: %s', (op, text, says) => {
    expect(failureReason(op, text)).toContain(says);
  });
});

describe('readMergeMessage', () => {
  it.each([
    ["Merge branch 'x'\n\n# Conflicts:\n#\ta.txt\n", false, "Merge branch 'x'"],
    ['Revert "Add a"\n\nThis reverts commit abc.\n\n', false, 'Revert "Add a"\n\nThis reverts commit abc.'],
    ['# only comments\n', false, null],
    ['', true, null],
  ])('%j', async (text, missing, want) => {
    native.reset();
    native.answer({
      repo_diff_pair: { original: '', modified: text, original_missing: true, modified_missing: missing, binary: false, too_large: false },
    });
    expect(await readMergeMessage('/r')).toBe(want);
  });
});

describe("git's text as the window shows it", () => {
  it.each([
    ['an erase-to-end-of-line after a remote line', 'remote: Counting objects: 3, done.\u001b[K\n', 'remote: Counting objects: 3, done.\n'],
    ['colours', '\u001b[31merror:\u001b[m cannot pull', 'error: cannot pull'],
    ['a progress line redrawn with carriage returns keeps its last state', 'Receiving 10%\rReceiving 55%\rReceiving 100%, done.\r\n', 'Receiving 100%, done.\n'],
    ['a title sequence', '\u001b]0;git\u0007Fetching', 'Fetching'],
    ['a character set chosen and a lone escape at the end', '\u001b(Bplain words\u001b', 'plain words'],
  ])('%s', (_name, raw, shown) => expect(cleanGitText(raw)).toBe(shown));

  // A user's color.advice=always colours git's hints; the window shows git's words, never the codes.
  it('shows a run whose hints git coloured without the codes, and without the hints where the window offers the steps', () => {
    const said = "error: could not apply 28aabfd... b\n\u001b[33mhint: run \"git cherry-pick --abort\".\u001b[m\n";
    const { unmount } = render(<GitOutputView out={out(1, '', said)} title="Cherry-pick" stepsShown />);
    const shown = screen.getByRole('alert');
    expect(shown.textContent).toContain('error: could not apply 28aabfd... b');
    expect(shown.textContent).not.toContain('hint:');
    expect(shown.textContent).not.toContain('\u001b');
    unmount();
    render(<GitOpOutput result={{ ok: false, stdout: '', stderr: said, command: 'git cherry-pick b' }} label="Pick" />);
    expect(screen.getByRole('status', { name: 'Pick' }).textContent).toContain('hint: run "git cherry-pick --abort".');
    expect(screen.getByRole('status', { name: 'Pick' }).textContent).not.toContain('\u001b');
  });

  it('shows an error text without the codes a hook coloured its words with', () => {
    render(<ErrorText error={'Git did not make the commit: \u001b[31mlint failed\u001b[0m'} />);
    expect(screen.getByText('Git did not make the commit: lint failed')).toBeTruthy();
  });

  it.each([
    ['error: cannot pull with rebase: You have unstaged changes.', true],
    ['error: Your local changes to the following files would be overwritten by merge:', true],
    ['error: The following untracked working tree files would be overwritten by merge:', true],
    ['fatal: Need to specify how to reconcile divergent branches.', false],
  ])('"%s" is edits in the way: %s', (text, want) => expect(changesInTheWay(text)).toBe(want));
});
