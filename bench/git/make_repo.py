#!/usr/bin/env python3
"""Makes a Git repository of a chosen size for the Git benchmarks, through `git fast-import`.

    make_repo.py OUT --files N --folders N --commits N [--seed N]

The history, in steps of one commit or one short branch: one initial commit with every file,
then commits on main that edit one to three files (a few lines each); every 15th step a side
branch of one to four commits merged back with a merge commit (every 150th keeps its branch
name), every 150th step (offset by one) a two-commit branch left unmerged, every 40th a
rename, every 100th a tag (every other one annotated); and remote-tracking branches behind:
origin/main 5% of main's steps behind, and an origin copy of every third unmerged branch.
One edit in ten goes to one of a few busy files (HOT_FILES; never renamed), so that the history
and the blame of HOT_FILES[0] have something to show at every size.

The working tree is checked out at main, which tracks origin/main (remote "origin" with a URL
that is never contacted). Then the tree is left with the usual mess of a working copy: one stash
entry, staged changes (edits, a new file, a rename), unstaged edits and deletions, untracked
files, and an untracked folder. The index is refreshed last, so that no entry is racily clean and
every reader sees the same stat information. The same arguments always give the same repository.
"""
import argparse
import os
import random
import subprocess
import sys
import time

AUTHORS = [("Ada Quill", "ada@example.com"), ("Bo Marsh", "bo@example.com"),
           ("Cy Fenn", "cy@example.com"), ("Di Reed", "di@example.com")]
HOT_COUNT = 4
HOT_SHARE = 0.1
WORDS = ("alpha beta gamma delta lane graph page commit branch merge tag remote index tree blob "
         "walk parent child order time moor quill ink path file folder").split()


class Stream:
    def __init__(self, out, seed):
        self.out = out
        self.rng = random.Random(seed)
        self.mark = 0
        self.clock = 1_600_000_000

    def data(self, text):
        raw = text.encode()
        self.out.write(b"data %d\n" % len(raw))
        self.out.write(raw)
        self.out.write(b"\n")

    def line(self):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(3, 9))) + "\n"

    def commit(self, ref, message, changes, parents):
        """changes: list of ("M", path, text) / ("R", old, new); parents: marks or ref names."""
        self.mark += 1
        self.clock += self.rng.randint(30, 600)
        name, email = self.rng.choice(AUTHORS)
        w = self.out.write
        w(b"commit %s\nmark :%d\n" % (ref.encode(), self.mark))
        w(b"author %s <%s> %d +0000\n" % (name.encode(), email.encode(), self.clock))
        w(b"committer %s <%s> %d +0000\n" % (name.encode(), email.encode(), self.clock))
        self.data(message)
        if parents:
            w(b"from :%d\n" % parents[0])
            for p in parents[1:]:
                w(b"merge :%d\n" % p)
        for change in changes:
            if change[0] == "M":
                w(b"M 100644 inline %s\n" % change[1].encode())
                self.data(change[2])
            else:
                w(b'R "%s" "%s"\n' % (change[1].encode(), change[2].encode()))
        w(b"\n")
        return self.mark

    def reset(self, ref, mark):
        self.out.write(b"reset %s\nfrom :%d\n\n" % (ref.encode(), mark))

    def tag(self, name, mark, message):
        self.clock += 1
        self.out.write(b"tag %s\nfrom :%d\ntagger Ada Quill <ada@example.com> %d +0000\n"
                       % (name.encode(), mark, self.clock))
        self.data(message)


def file_path(i, folders):
    return "dir%03d/file%05d.txt" % (i % folders, i)


def hot_files(files, folders):
    """The busy files: the first few of the initial commit."""
    return [file_path(i, folders) for i in range(min(HOT_COUNT, files))]


def generate(out, files, folders, commits, seed):
    s = Stream(out, seed)
    rng = s.rng
    contents = {}
    for i in range(files):
        contents[file_path(i, folders)] = [s.line() for _ in range(rng.randint(5, 30))]
    paths = sorted(contents)
    position = {p: k for k, p in enumerate(paths)}
    hot = hot_files(files, folders)
    hot_set = set(hot)

    def pick():
        if rng.random() < HOT_SHARE:
            return rng.choice(hot)
        return rng.choice(paths)

    def edit(path):
        lines = contents[path]
        for _ in range(rng.randint(1, 3)):
            j = rng.randrange(len(lines) + 1)
            if j < len(lines) and rng.random() < 0.7:
                lines[j] = s.line()
            else:
                lines.insert(j, s.line())
        return ("M", path, "".join(lines))

    tip = s.commit("refs/heads/main", "Initial import\n",
                   [("M", p, "".join(contents[p])) for p in paths], [])
    made = 1
    main_marks = [tip]
    unmerged = 0
    renamed = 0
    step = 0
    while made < commits:
        step += 1
        n = step
        if n % 15 == 0 and commits - made >= 3:
            # A side branch of one to four commits, merged back.
            branch = "refs/heads/work/%d" % n
            base = tip
            touched = {}
            for k in range(rng.randint(1, min(4, commits - made - 1))):
                change = edit(pick())
                touched[change[1]] = change
                base = s.commit(branch, "Work %d.%d on %s\n" % (n, k, change[1]), [change], [base])
                made += 1
            tip = s.commit("refs/heads/main", "Merge branch 'work/%d'\n" % n, list(touched.values()), [tip, base])
            made += 1
            if n % 150 != 0:
                out.write(b"reset %s\nfrom 0000000000000000000000000000000000000000\n\n" % branch.encode())
        elif n % 150 == 1 and commits - made >= 2:
            # A branch left unmerged (some with an origin copy).
            unmerged += 1
            branch = "refs/heads/topic/%d" % unmerged
            base = tip
            for k in range(2):
                base = s.commit(branch, "Topic %d step %d\n" % (unmerged, k), [edit(pick())], [base])
                made += 1
            if unmerged % 3 == 0:
                s.reset("refs/remotes/origin/topic/%d" % unmerged, base)
        elif n % 40 == 0 and len(paths) > len(hot_set):
            old = rng.choice(paths)
            while old in hot_set:
                old = rng.choice(paths)
            renamed += 1
            new = "dir%03d/moved%05d.txt" % (rng.randrange(folders), renamed)
            contents[new] = contents.pop(old)
            k = position.pop(old)
            paths[k] = new
            position[new] = k
            tip = s.commit("refs/heads/main", "Move %s to %s\n" % (old, new), [("R", old, new)], [tip])
            made += 1
        else:
            changes = {}
            for _ in range(rng.randint(1, 3)):
                c = edit(pick())
                changes[c[1]] = c
            tip = s.commit("refs/heads/main", "Change %s\n\nCommit %d.\n" % (", ".join(changes), n),
                           list(changes.values()), [tip])
            made += 1
        main_marks.append(tip)
        if n % 100 == 0:
            if (n // 100) % 2:
                s.tag("v%d" % (n // 100), tip, "Release %d\n" % (n // 100))
            else:
                s.reset("refs/tags/light-%d" % (n // 100), tip)
    behind = main_marks[max(0, len(main_marks) - 1 - max(1, len(main_marks) // 20))]
    s.reset("refs/remotes/origin/main", behind)
    return s.mark


def working_copy(repo, files, folders, seed):
    """Leaves the checked-out tree the way a working copy usually is (see the module text)."""
    git = ["git", "-C", repo]
    env = dict(os.environ, GIT_AUTHOR_NAME="Ada Quill", GIT_AUTHOR_EMAIL="ada@example.com",
               GIT_COMMITTER_NAME="Ada Quill", GIT_COMMITTER_EMAIL="ada@example.com",
               GIT_AUTHOR_DATE="1600000000 +0000", GIT_COMMITTER_DATE="1600000000 +0000")

    def run(*args):
        subprocess.run(git + list(args), check=True, env=env)

    def append(path, text):
        with open(os.path.join(repo, path), "a") as f:
            f.write(text)

    def write(path, text):
        full = os.path.join(repo, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    rng = random.Random(seed + 1)
    hot = set(hot_files(files, folders))
    listed = subprocess.run(git + ["ls-files", "-z"], check=True, stdout=subprocess.PIPE).stdout
    tracked = [p for p in listed.decode().split("\0") if p and p not in hot]
    n_staged, n_unstaged, n_deleted = max(1, len(tracked) // 500), max(1, len(tracked) // 200), max(1, len(tracked) // 1000)
    needed = 2 + n_staged + n_unstaged + n_deleted
    if len(tracked) >= needed:
        chosen = rng.sample(tracked, needed)
        stashed, moved = chosen[0], chosen[1]
        staged = chosen[2:2 + n_staged]
        unstaged = chosen[2 + n_staged:2 + n_staged + n_unstaged]
        deleted = chosen[2 + n_staged + n_unstaged:]

        append(stashed, "put aside for later\n")
        run("stash", "push", "-q", "-m", "put aside")
        for p in staged:
            append(p, "staged edit\n")
        write("dir000/added.txt", "a new file, staged\n")
        run("add", "--", "dir000/added.txt", *staged)
        run("mv", "--", moved, os.path.join(os.path.dirname(moved), "renamed.txt"))
        for p in unstaged:
            append(p, "unstaged edit\n")
        for p in deleted:
            os.remove(os.path.join(repo, p))
    for k in range(max(1, len(tracked) // 500)):
        write("dir%03d/new%05d.txt" % (k % folders, k), "untracked %d\n" % k)
    for k in range(10):
        write("scratch/part%d/note%d.txt" % (k % 2, k), "scratch %d\n" % k)

    # Entries written in the same second as the index are racily clean: every reader would have
    # to compare their contents. A refresh a second later writes an index newer than every file.
    time.sleep(1.1)
    run("update-index", "-q", "--refresh")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--folders", type=int, default=50)
    ap.add_argument("--commits", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    if a.files < 1 or a.folders < 1 or a.commits < 1:
        sys.exit("make_repo.py: --files, --folders and --commits must be at least 1")
    if os.path.exists(a.out):
        sys.exit("make_repo.py: %s exists already" % a.out)
    subprocess.run(["git", "init", "-q", "-b", "main", a.out], check=True)
    git = ["git", "-C", a.out]
    fi = subprocess.Popen(git + ["fast-import", "--quiet"], stdin=subprocess.PIPE)
    generate(fi.stdin, a.files, a.folders, a.commits, a.seed)
    fi.stdin.close()
    if fi.wait() != 0:
        sys.exit("make_repo.py: git fast-import failed")
    subprocess.run(git + ["remote", "add", "origin", "https://example.invalid/bench/repo.git"], check=True)
    subprocess.run(git + ["symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"], check=True)
    subprocess.run(git + ["config", "branch.main.remote", "origin"], check=True)
    subprocess.run(git + ["config", "branch.main.merge", "refs/heads/main"], check=True)
    subprocess.run(git + ["reset", "-q", "--hard", "main"], check=True)
    working_copy(a.out, a.files, a.folders, a.seed)


if __name__ == "__main__":
    main()
