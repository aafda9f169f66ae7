#!/usr/bin/env python3
"""Makes a Git repository of a chosen size for the Git benchmarks, through `git fast-import`.

    make_repo.py OUT --files N --folders N --commits N [--seed N] [--shape uniform|real] [--stretch K]

Two shapes: "uniform" (the default, described first) and "real" (described at generate_real).
Commits follow each other by 30 to 600 seconds, about a year for 100,000 of them; --stretch K makes
those steps K times as long (the same history otherwise), and starts the clock so much earlier that
the history still ends about where it does unstretched: at K=18, 100,000 real-shaped commits span
some nineteen years, a few hundred commits a month, as a long-lived project's history does.

Files sit four levels deep (area/folder/part/file: "area00/dir000/part0/file00000.txt"), the
folders grouped fifty to an area, each folder's files spread over three parts.

The history, in steps of one commit or one short branch: one initial commit with every file,
then commits on main that edit two to six files (a few lines each); every 15th step a side
branch of one to four commits merged back with a merge commit (every 150th keeps its branch
name), every 150th step (offset by one) a two-commit branch left unmerged, every 40th a
rename, every 100th a tag (every other one annotated); and remote-tracking branches behind:
origin/main 5% of main's steps behind, and an origin copy of every third unmerged branch.
Apart from those uniformly chosen files, each commit other than a merge or a rename also edits
each of a few busy files (HOT_FILES) with the chance HOT_RATE (one commit in fifty) and the rare
file (rare_file()) with the chance RARE_RATE (one in two hundred); neither is ever renamed. So the
history and the blame of HOT_FILES[0] have something to show at every size, and a file's history
has to pass over the many commits that leave it alone, as in a real repository, where a file
is seldom touched by more than one commit in fifty.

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
HOT_RATE = 1 / 50
RARE_RATE = 1 / 200
AREA_SIZE = 50
PARTS = 3
WORDS = ("alpha beta gamma delta lane graph page commit branch merge tag remote index tree blob "
         "walk parent child order time moor quill ink path file folder").split()


class Stream:
    def __init__(self, out, seed, stretch=1, commits=0):
        self.out = out
        self.rng = random.Random(seed)
        self.mark = 0
        self.stretch = stretch
        # 315 seconds: the mean step unstretched.
        self.clock = 1_600_000_000 - (stretch - 1) * commits * 315

    def data(self, text):
        raw = text.encode()
        self.out.write(b"data %d\n" % len(raw))
        self.out.write(raw)
        self.out.write(b"\n")

    def line(self):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(3, 9))) + "\n"

    def commit(self, ref, message, changes, parents, authors=AUTHORS, skew=0):
        """changes: list of ("M", path, text) / ("D", path) / ("R", old, new); parents: marks.
        skew: seconds the commit's dates lie before the clock (a date older than its parent's)."""
        self.mark += 1
        self.clock += self.rng.randint(30, 600) * self.stretch
        name, email = self.rng.choice(authors)
        w = self.out.write
        w(b"commit %s\nmark :%d\n" % (ref.encode(), self.mark))
        w(b"author %s <%s> %d +0000\n" % (name.encode(), email.encode(), self.clock - skew))
        w(b"committer %s <%s> %d +0000\n" % (name.encode(), email.encode(), self.clock - skew))
        self.data(message)
        if parents:
            w(b"from :%d\n" % parents[0])
            for p in parents[1:]:
                w(b"merge :%d\n" % p)
        for change in changes:
            if change[0] == "M":
                w(b"M 100644 inline %s\n" % change[1].encode())
                self.data(change[2])
            elif change[0] == "D":
                w(b"D %s\n" % change[1].encode())
            else:
                w(b'R "%s" "%s"\n' % (change[1].encode(), change[2].encode()))
        w(b"\n")
        return self.mark

    def edited(self, lines, most):
        """Changes 1 to `most` lines of `lines` in place (each replaced or a new one put in), and
        gives the new text."""
        for _ in range(self.rng.randint(1, most)):
            j = self.rng.randrange(len(lines) + 1)
            if j < len(lines) and self.rng.random() < 0.7:
                lines[j] = self.line()
            else:
                lines.insert(j, self.line())
        return "".join(lines)

    def reset(self, ref, mark):
        self.out.write(b"reset %s\nfrom :%d\n\n" % (ref.encode(), mark))

    def tag(self, name, mark, message):
        self.clock += 1
        self.out.write(b"tag %s\nfrom :%d\ntagger Ada Quill <ada@example.com> %d +0000\n"
                       % (name.encode(), mark, self.clock))
        self.data(message)


def folder_path(f):
    return "area%02d/dir%03d" % (f // AREA_SIZE, f)


def file_path(i, folders):
    return "%s/part%d/file%05d.txt" % (folder_path(i % folders), (i // folders) % PARTS, i)


def hot_files(files, folders):
    """The busy files: the first few of the initial commit."""
    return [file_path(i, folders) for i in range(min(HOT_COUNT, files))]


def rare_file(files, folders):
    """The rarely touched file: the one after the busy files (none when there are too few files)."""
    return file_path(HOT_COUNT, folders) if files > HOT_COUNT else None


def generate(out, files, folders, commits, seed, stretch=1):
    s = Stream(out, seed, stretch, commits)
    rng = s.rng
    contents = {}
    for i in range(files):
        contents[file_path(i, folders)] = [s.line() for _ in range(rng.randint(5, 30))]
    paths = sorted(contents)
    position = {p: k for k, p in enumerate(paths)}
    hot = hot_files(files, folders)
    rare = rare_file(files, folders)
    special = set(hot) | ({rare} if rare else set())  # never renamed

    def pick():
        p = rng.choice(paths)
        while p in special and len(paths) > len(special):
            p = rng.choice(paths)
        return p

    def specials():
        """The busy and rare files this commit also edits, by their chances."""
        chosen = [h for h in hot if rng.random() < HOT_RATE]
        if rare is not None and rng.random() < RARE_RATE:
            chosen.append(rare)
        return [edit(p) for p in chosen]

    def edit(path):
        return ("M", path, s.edited(contents[path], 3))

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
                extra = [c for c in specials() if c[1] != change[1]]
                touched[change[1]] = change
                for c in extra:
                    touched[c[1]] = c
                base = s.commit(branch, "Work %d.%d on %s\n" % (n, k, change[1]), [change] + extra, [base])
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
                change = edit(pick())
                extra = [c for c in specials() if c[1] != change[1]]
                base = s.commit(branch, "Topic %d step %d\n" % (unmerged, k), [change] + extra, [base])
                made += 1
            if unmerged % 3 == 0:
                s.reset("refs/remotes/origin/topic/%d" % unmerged, base)
        elif n % 40 == 0 and len(paths) > len(special):
            old = rng.choice(paths)
            while old in special:
                old = rng.choice(paths)
            renamed += 1
            new = "%s/part%d/moved%05d.txt" % (folder_path(rng.randrange(folders)), rng.randrange(PARTS), renamed)
            contents[new] = contents.pop(old)
            k = position.pop(old)
            paths[k] = new
            position[new] = k
            tip = s.commit("refs/heads/main", "Move %s to %s\n" % (old, new), [("R", old, new)], [tip])
            made += 1
        else:
            changes = {}
            for _ in range(rng.randint(2, 6)):
                c = edit(pick())
                changes[c[1]] = c
            for c in specials():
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


# ---- The real shape ----------------------------------------------------------------------------
#
# What makes a long-lived project's history hard for a reader, and what the uniform shape above
# lacks: nearly every commit of the main line is a merge; topic branches start from older points of
# the main line, are merged into an integration branch ("next") first and into main some steps
# later; a maintenance branch ("maint") is merged into main over and over; two histories of their
# own (a viewer and a GUI, each with a few files at its top) are merged in now and then under a
# folder of main's, so that such a merge's second parent holds none of main's other files; files
# move across folders; some commits are dated before their parents; hundreds of tags and of
# remote-tracking branches. Files sit at every depth, many at the top as in a C project: a busy
# file (REAL_BUSY, large, touched by about one commit in forty) and a rare one (REAL_RARE, a handful
# of commits over the whole history), both at the top and never moved.

REAL_BUSY = "dispatch.c"
REAL_RARE = "distance.c"
REAL_AUTHORS = [("%s %s" % (first, last), "%s.%s@example.com" % (first.lower(), last.lower()))
                for first in ("Ada", "Bo", "Cy", "Di", "Ed", "Flo", "Gus", "Hal")
                for last in ("Quill", "Marsh", "Fenn", "Reed", "Moor", "Sedge")]
SUBJECTS = ("fix", "teach", "avoid", "simplify", "document", "refactor", "speed up", "clean up", "test")


def real_layout(files, rng):
    """The tracked files of the real shape's first commit, at every depth."""
    paths = [REAL_BUSY, REAL_RARE]
    top = max(1, files // 10)
    groups = [("", top, ".c"), ("builtin/", files * 4 // 100, ".c"), ("t/", files * 18 // 100, ".sh"),
              ("t/lib/", files * 3 // 100, ".sh"), ("t/data/set%d/", files * 4 // 100, ".txt"),
              ("Documentation/", files * 12 // 100, ".txt"), ("Documentation/technical/", files * 3 // 100, ".txt"),
              ("compat/%s/", files * 5 // 100, ".c"), ("contrib/%s/%s/", files * 6 // 100, ".py"),
              ("xdiff/", files * 2 // 100, ".c"), ("refs/", files * 1 // 100, ".c"), ("po/", files // 100, ".po")]
    names = ("alpha", "beta", "gamma", "delta", "lane", "graph", "walk", "tree", "blob", "index", "merge", "quill")
    made = set(paths)
    for pattern, count, ext in groups:
        for k in range(count):
            folder = pattern
            while "%s" in folder:
                folder = folder.replace("%s", rng.choice(names), 1)
            if "%d" in folder:
                folder = folder % (k % 7)
            path = "%s%s-%04d%s" % (folder, rng.choice(names), k, ext)
            if path not in made:
                made.add(path)
                paths.append(path)
    while len(paths) < files:
        path = "misc/%s/file-%05d.txt" % (rng.choice(names), len(paths))
        made.add(path)
        paths.append(path)
    return sorted(paths[:max(files, 2)])


def generate_real(out, files, commits, seed, stretch=1):
    s = Stream(out, seed, stretch, commits)
    rng = s.rng
    contents = {}
    for p in real_layout(files, rng):
        contents[p] = [s.line() for _ in range(rng.randint(3000, 4000) if p == REAL_BUSY else rng.randint(5, 60))]
    movable = sorted(p for p in contents if p not in (REAL_BUSY, REAL_RARE))

    def commit(ref, message, changes, parents, skew=0):
        return s.commit(ref, message, changes, parents, REAL_AUTHORS, skew)

    def edit(path):
        return ("M", path, s.edited(contents[path], 4))

    def work_changes():
        changed = {}
        for _ in range(rng.randint(1, 4)):
            c = edit(rng.choice(movable))
            changed[c[1]] = c
        if rng.random() < 1 / 40:
            changed[REAL_BUSY] = edit(REAL_BUSY)
        if rng.random() < 1 / 8000:
            changed[REAL_RARE] = edit(REAL_RARE)
        return list(changed.values())

    def subject():
        return "%s: %s %s\n\n%s" % (rng.choice(movable).split("/")[0].split(".")[0], rng.choice(SUBJECTS),
                                    s.line().strip(), s.line())

    made = 0
    main = commit("refs/heads/main", "Initial revision\n", [("M", p, "".join(t)) for p, t in sorted(contents.items())], [])
    made += 1
    main_line = [main]
    nxt = commit("refs/heads/next", "Start next\n", [], [main])
    maint = main
    made += 1
    # Histories of their own, merged in under a folder: (name, folder, files, tip, contents)
    kept = []
    for name, folder, count in (("viewer", "viewer/", 3), ("gui", "gui/", max(4, files // 50))):
        own = {("%s%s" % ("" if k == 0 else "lib/", "%s-%03d.tcl" % (name, k))): [s.line() for _ in range(rng.randint(20, 200))]
               for k in range(count)}
        tip = commit("refs/heads/%s-history" % name, "%s: first version\n" % name,
                     [("M", p, "".join(t)) for p, t in sorted(own.items())], [])
        made += 1
        kept.append([name, folder, own, tip])
    pending = []  # topics merged into next, waiting for main: (due step, name, tip, touched paths)
    topics = 0
    renamed = 0
    tags = 0
    step = 0
    remotes = []
    while made < commits:
        step += 1
        roll = rng.random()
        if step % 300 == 0 and made + 4 < commits:
            # One of the histories of their own moves on and is merged in under its folder.
            name, folder, own, tip = kept[(step // 300) % len(kept)]
            for k in range(rng.randint(1, 3)):
                p = rng.choice(sorted(own))
                lines = own[p]
                lines.insert(rng.randrange(len(lines) + 1), s.line())
                tip = commit("refs/heads/%s-history" % name, "%s: %s" % (name, s.line()), [("M", p, "".join(lines))], [tip])
                made += 1
            kept[(step // 300) % len(kept)][3] = tip
            main = commit("refs/heads/main", "Merge git://example.invalid/%s\n" % name,
                          [("M", folder + p, "".join(t)) for p, t in sorted(own.items())], [main, tip])
            made += 1
            main_line.append(main)
        elif roll < 0.55 and made + 8 < commits:
            # A topic from an older point of main: merged into next now, into main later.
            topics += 1
            base = main_line[max(0, len(main_line) - 1 - rng.randint(0, 60))]
            branch = "refs/heads/topic/%d" % topics
            tip = base
            touched = {}
            # Now and then the topic's last commit is dated days before the ones under it.
            skew = rng.randint(86400, 20 * 86400) if rng.random() < 0.03 else 0
            steps = rng.randint(1, 5)
            for k in range(steps):
                changes = work_changes()
                for c in changes:
                    if c[0] == "M":
                        touched[c[1]] = c
                tip = commit(branch, subject(), changes, [tip], skew if k == steps - 1 else 0)
                made += 1
            nxt = commit("refs/heads/next", "Merge branch 'topic/%d' into next\n" % topics, list(touched.values()), [nxt, tip])
            made += 1
            pending.append((step + rng.randint(1, 25), topics, tip, touched))
            if topics % 7 == 0:
                remotes.append(("refs/remotes/origin/topic/%d" % topics, tip))
            if topics % 60 != 0:
                out.write(b"reset %s\nfrom 0000000000000000000000000000000000000000\n\n" % branch.encode())
        elif roll < 0.70 and made + 3 < commits:
            # A fix on maint, merged into main.
            maint = commit("refs/heads/maint", subject(), work_changes()[:2], [maint])
            made += 1
            main = commit("refs/heads/main", "Merge branch 'maint'\n", [], [main, maint])
            made += 1
            main_line.append(main)
        elif roll < 0.78 and len(movable) > 10:
            # A file moves to another folder.
            old = rng.choice(movable)
            renamed += 1
            new = "%s/moved-%04d%s" % (rng.choice(("lib", "builtin", "compat/posix", "t/lib")), renamed,
                                      old[old.rfind("."):] if "." in old else "")
            contents[new] = contents.pop(old)
            movable[movable.index(old)] = new
            movable.sort()
            main = commit("refs/heads/main", "Move %s to %s\n" % (old, new), [("R", old, new)], [main])
            made += 1
            main_line.append(main)
        elif roll < 0.80:
            main = commit("refs/heads/main", subject(), work_changes(), [main])
            made += 1
            main_line.append(main)
        elif roll < 0.83 and made + 2 < commits:
            nxt = commit("refs/heads/next", "Sync with main\n", [], [nxt, main])
            made += 1
        # Topics whose time has come go to main.
        due = [t for t in pending if t[0] <= step]
        pending = [t for t in pending if t[0] > step]
        for _, number, tip, touched in due:
            if made >= commits:
                break
            # A file moved away on main meanwhile stays moved.
            brought = [c for p, c in sorted(touched.items()) if p in contents]
            main = commit("refs/heads/main", "Merge branch 'topic/%d'\n" % number, brought, [main, tip])
            made += 1
            main_line.append(main)
        if step % 150 == 0:
            tags += 1
            if tags % 4 == 0:
                s.reset("refs/tags/v1.%d-light" % tags, main)
            else:
                s.tag("v1.%d" % tags, main, "Release 1.%d\n" % tags)
        if step % 2000 == 0:
            # maint starts again from the newest release.
            maint = main
    s.reset("refs/remotes/origin/main", main_line[max(0, len(main_line) - 1 - max(1, len(main_line) // 50))])
    s.reset("refs/remotes/origin/next", nxt)
    s.reset("refs/remotes/origin/maint", maint)
    s.reset("refs/heads/maint", maint)
    for ref, tip in remotes:
        s.reset(ref, tip)
    # main last, so that it is the branch fast-import leaves checked out
    s.reset("refs/heads/main", main)
    return s.mark


def case_files(shape, files, folders):
    """The busy and the rare file of a generated repository (the rare one "" when there is none)."""
    if shape == "real":
        return REAL_BUSY, REAL_RARE
    return hot_files(files, folders)[0], rare_file(files, folders) or ""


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
    hot = set(hot_files(files, folders)) | {rare_file(files, folders)}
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
        added = folder_path(0) + "/added.txt"
        write(added, "a new file, staged\n")
        run("add", "--", added, *staged)
        run("mv", "--", moved, os.path.join(os.path.dirname(moved), "renamed.txt"))
        for p in unstaged:
            append(p, "unstaged edit\n")
        for p in deleted:
            os.remove(os.path.join(repo, p))
    for k in range(max(1, len(tracked) // 500)):
        write("%s/new%05d.txt" % (folder_path(k % folders), k), "untracked %d\n" % k)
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
    ap.add_argument("--shape", choices=("uniform", "real"), default="uniform")
    ap.add_argument("--stretch", type=int, default=1)
    a = ap.parse_args()
    if a.files < 1 or a.folders < 1 or a.commits < 1 or a.stretch < 1:
        sys.exit("make_repo.py: --files, --folders, --commits and --stretch must be at least 1")
    if os.path.exists(a.out):
        sys.exit("make_repo.py: %s exists already" % a.out)
    subprocess.run(["git", "init", "-q", "-b", "main", a.out], check=True)
    git = ["git", "-C", a.out]
    fi = subprocess.Popen(git + ["fast-import", "--quiet"], stdin=subprocess.PIPE)
    if a.shape == "real":
        generate_real(fi.stdin, a.files, a.commits, a.seed, a.stretch)
    else:
        generate(fi.stdin, a.files, a.folders, a.commits, a.seed, a.stretch)
    fi.stdin.close()
    if fi.wait() != 0:
        sys.exit("make_repo.py: git fast-import failed")
    subprocess.run(git + ["remote", "add", "origin", "https://example.invalid/bench/repo.git"], check=True)
    subprocess.run(git + ["symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"], check=True)
    subprocess.run(git + ["config", "branch.main.remote", "origin"], check=True)
    subprocess.run(git + ["config", "branch.main.merge", "refs/heads/main"], check=True)
    subprocess.run(git + ["reset", "-q", "--hard", "main"], check=True)
    if a.shape == "real":
        # A clean working tree, its index newer than every file (see working_copy).
        time.sleep(1.1)
        subprocess.run(git + ["update-index", "-q", "--refresh"], check=True)
    else:
        working_copy(a.out, a.files, a.folders, a.seed)


if __name__ == "__main__":
    main()
