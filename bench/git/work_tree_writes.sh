#!/usr/bin/env bash
# The work tree's writer against git's own: a switch between two branches that differ in half of
# their files, a discard of edits to a few hundred files, a merge of a branch that changed half
# of the files into one that changed another, a cherry-pick of a commit changing a hundred files
# (applying cleanly, and stopping on a conflict in one of them, then its abort) and a rebase of 20
# commits onto a moved base, each timed as whole processes that
# take turns in every round: the program's command in a fresh quillmoor-invoke (its own writer,
# which walks every folder without following a link and writes through the held folder), then git
# doing the same work (`git checkout BRANCH`, `git checkout -- FILES`, `git merge --no-edit BRANCH`:
# the writer the program would hand these operations to otherwise; `git cherry-pick C`, `git rebase main` for the replays, each
# started from the same commit: the program's replay in objects, then one move of the work tree). The status through quillmoor-invoke is timed too, for
# the cost of starting the program. Prints per case the median times and the lowest and the median
# of the rounds' ratios (program / git); asserts nothing about time.
# Builds nothing: build quillmoor-invoke first.
#
#   bench/git/work_tree_writes.sh [build-folder] [FILES FOLDERS] [runs]
#
# The repository (4,000 files in 80 folders by default, sizes as a source tree has them, from a
# few hundred bytes to some tens of kilobytes) is made once in BUILD/bench/work-tree-writes/ and
# reused. Git and the program run with a throw-away HOME.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
files="${1:-4000}" folders="${2:-80}" runs="${3:-10}"
invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
git config --global user.name bench
git config --global user.email bench@example.com

repo="$build/bench/work-tree-writes/$files-$folders"
if [ ! -d "$repo/.git" ]; then
  rm -rf "$repo"
  mkdir -p "$repo"
  python3 - "$repo" "$files" "$folders" <<'EOF'
import os, random, sys
top, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
words = ["int", "return", "const", "auto", "value", "index", "name", "path", "write", "folder", "{", "}", ";"]
for i in range(files):
    folder = os.path.join(top, "src", f"m{i % folders:03d}", f"p{(i // folders) % 4}")
    os.makedirs(folder, exist_ok=True)
    lines = rng.randint(10, 800)
    with open(os.path.join(folder, f"f{i:05d}.cpp"), "w") as f:
        for n in range(lines):
            f.write(" ".join(rng.choice(words) for _ in range(rng.randint(2, 12))) + "\n")
EOF
  (cd "$repo" && git init -q -b main && git add -A && git commit -qm base && git branch other &&
   git checkout -q other &&
   git ls-files | awk 'NR % 2 == 0' | while read -r f; do echo "// changed on other" >> "$f"; done &&
   git commit -qam other && git checkout -q main)
fi
if ! git -C "$repo" rev-parse -q --verify refs/heads/side >/dev/null; then
  # A branch off main that changed one file the other branch leaves alone: merging "other" into
  # it is a real merge that writes half of the files.
  (cd "$repo" && git checkout -q -b side main && echo "// changed on side" >> "$(git ls-files | head -1)" &&
   git commit -qam side && git checkout -q main)
fi
if ! git -C "$repo" rev-parse -q --verify replay-topic >/dev/null; then
  (cd "$repo" && git checkout -q -b replay-topic main &&
   for i in $(seq 1 20); do
     git ls-files | awk -v i="$i" 'NR % 97 == i' | while read -r f; do echo "// topic $i" >> "$f"; done
     git commit -qam "topic $i"
   done &&
   git checkout -q -b replay-pick main &&
   git ls-files | awk 'NR % 40 == 3' | while read -r f; do echo "// picked" >> "$f"; done &&
   git commit -qam picked &&
   git checkout -q -b replay-base main && echo moved > moved.txt && git add moved.txt && git commit -qm moved &&
   git checkout -q main)
fi
if ! git -C "$repo" rev-parse -q --verify replay-clash >/dev/null; then
  # The moved base with one of the files the picked commit changes changed where it changes it:
  # the pick stops on that conflict with the other 99 files merged.
  (cd "$repo" && git checkout -q -b replay-clash replay-base &&
   echo "// clashing" >> "$(git diff --name-only main replay-pick | head -1)" && git commit -qam clash &&
   git checkout -q main)
fi
cd "$repo"
git checkout -q -f main
git clean -qfdx
changed="$(git ls-files | awk 'NR % 10 == 1' | head -400)"
discard_json="$(printf '%s\n' "$changed" | python3 -c 'import json,sys; print(json.dumps([l for l in sys.stdin.read().split("\n") if l]))')"

now() { date +%s%N; }
# One timed run of a command; prints the milliseconds.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  echo $(( (end - start) / 1000 ))
}
edit_files() { printf '%s\n' "$changed" | while read -r f; do echo "// edit" >> "$f"; done; }

side_tip="$(git rev-parse side)"
declare -a ours_switch git_switch ours_discard git_discard ours_merge git_merge trivial ours_pick git_pick ours_rebase git_rebase
declare -a ours_stop git_stop ours_abort git_abort
pick_json="{\"path\":\"$repo\",\"args\":[\"cherry-pick\",\"replay-pick\"]}"
rebase_json="{\"path\":\"$repo\",\"args\":[\"rebase\",\"replay-base\"]}"
topic_tip="$(git -C "$repo" rev-parse replay-topic)" base_tip="$(git -C "$repo" rev-parse replay-base)"
clash_tip="$(git -C "$repo" rev-parse replay-clash)"
abort_json="{\"path\":\"$repo\",\"args\":[\"cherry-pick\",\"--abort\"]}"
# A command that stops on conflicts (exit status 1) is timed as one that succeeds.
stopping() { "$@"; [ $? -le 1 ]; }
branch=other
for ((r = 0; r < runs; r++)); do
  ours_switch+=("$(timed "$invoke" repo_checkout "{\"path\":\"$repo\",\"branch\":\"$branch\",\"createIfMissing\":false}")")
  git checkout -q -f main
  git_switch+=("$(timed git checkout -q "$branch")")
  git checkout -q -f main

  edit_files
  ours_discard+=("$(timed "$invoke" repo_discard "{\"path\":\"$repo\",\"files\":$discard_json}")")
  edit_files
  # shellcheck disable=SC2086
  git_discard+=("$(timed git checkout -- $changed)")
  git checkout -q -f side
  ours_merge+=("$(timed "$invoke" repo_run_raw "{\"path\":\"$repo\",\"args\":[\"merge\",\"--no-edit\",\"other\"]}")")
  [ "$(git rev-list --count "$side_tip"..HEAD)" -gt 0 ] || { echo "the program did not merge" >&2; exit 1; }
  git reset -q --hard "$side_tip"
  git_merge+=("$(timed git merge --no-edit other)")
  git reset -q --hard "$side_tip"
  git checkout -q -f main
  trivial+=("$(timed "$invoke" repo_status "{\"path\":\"$repo\"}")")
  [ -z "$(git status --porcelain)" ] || { echo "the work tree is not clean after a round" >&2; exit 1; }

  git checkout -q -f replay-base
  ours_pick+=("$(timed "$invoke" repo_run_raw "$pick_json")")
  [ "$(git rev-parse HEAD~1)" = "$base_tip" ] || { echo "the program's cherry-pick made no commit" >&2; exit 1; }
  git reset -q --hard "$base_tip"
  git_pick+=("$(timed git cherry-pick replay-pick)")
  git reset -q --hard "$base_tip"

  git checkout -q -f replay-clash
  ours_stop+=("$(timed stopping "$invoke" repo_run_raw "$pick_json")")
  [ -f .git/CHERRY_PICK_HEAD ] || { echo "the program's cherry-pick did not stop" >&2; exit 1; }
  ours_abort+=("$(timed "$invoke" repo_run_raw "$abort_json")")
  [ ! -f .git/CHERRY_PICK_HEAD ] && [ -z "$(git status --porcelain)" ] || { echo "the program's abort left the stop" >&2; exit 1; }
  git_stop+=("$(timed stopping git cherry-pick replay-pick)")
  git_abort+=("$(timed git cherry-pick --abort)")
  git reset -q --hard "$clash_tip"

  git checkout -q -f replay-topic
  ours_rebase+=("$(timed "$invoke" repo_run_raw "$rebase_json")")
  [ "$(git rev-parse HEAD~20)" = "$base_tip" ] || { echo "the program's rebase did not land" >&2; exit 1; }
  git reset -q --hard "$topic_tip"
  git_rebase+=("$(timed git rebase -q replay-base)")
  git reset -q --hard "$topic_tip"
  git checkout -q -f main
done

python3 - "$files" "$runs" "${ours_switch[*]}" "${git_switch[*]}" "${ours_discard[*]}" "${git_discard[*]}" "${ours_merge[*]}" "${git_merge[*]}" \
  "${trivial[*]}" "${ours_pick[*]}" "${git_pick[*]}" "${ours_rebase[*]}" "${git_rebase[*]}" \
  "${ours_stop[*]}" "${git_stop[*]}" "${ours_abort[*]}" "${git_abort[*]}" <<'EOF'
import statistics, sys
files, runs = sys.argv[1], sys.argv[2]
(ours_switch, git_switch, ours_discard, git_discard, ours_merge, git_merge, trivial,
 ours_pick, git_pick, ours_rebase, git_rebase, ours_stop, git_stop, ours_abort, git_abort) = (
    [int(x) / 1000 for x in a.split()] for a in sys.argv[3:])
print(f"work-tree writes, {files} files, {runs} rounds (ms; ratio = program / git per round)")
print(f"{'case':<44} {'git':>9} {'program':>9} {'min ratio':>10} {'median ratio':>13}")
for name, ours, git in (("switch to a branch changing half the files", ours_switch, git_switch),
                        ("discard edits to 400 files", ours_discard, git_discard),
                        ("merge a branch changing half the files", ours_merge, git_merge),
                        ("cherry-pick of a commit changing 100 files", ours_pick, git_pick),
                        ("the same cherry-pick stopping on a conflict", ours_stop, git_stop),
                        ("the abort of that cherry-pick", ours_abort, git_abort),
                        ("rebase of 20 commits onto a moved base", ours_rebase, git_rebase)):
    ratios = [o / g for o, g in zip(ours, git)]
    print(f"{name:<44} {statistics.median(git):9.1f} {statistics.median(ours):9.1f} {min(ratios):10.2f} {statistics.median(ratios):13.2f}")
print(f"{'the status through quillmoor-invoke':<44} {'':>9} {statistics.median(trivial):9.1f}")
EOF
