#!/usr/bin/env bash
# The Git benchmark: makes (once) a repository with bench/git/make_repo.py, or takes one given with
# --repo, then times each case of qm_git_bench (file history, blame, status, graph pages, log,
# branch list, commit search, the history index, a backup bundle, a trivial command, staging an
# edited file) against git in the same run: RUNS rounds in which git and the program take turns,
# and for each case the median times and the lowest and the median ratio of the rounds' pairs. Cases that depend on git's commit-graph file
# run without one and then again with one (written with its changed-path filters).
# Builds nothing: build the targets qm_git_bench and quillmoor-invoke first. Exits non-zero only
# when something fails to run, never because of a ratio.
#
#   bench/git/run.sh [build-folder] [small|real|clone|large|uniform|FILES FOLDERS COMMITS [SHAPE]] [runs]
#   bench/git/run.sh [build-folder] --repo DIR [--file PATH] [--rare-file PATH] [runs]
#
#   small (default)  the real shape at 1,200 files and 4,000 commits: seconds, generation included
#   real             the real shape at git's own size: 4,800 files, 82,000 commits (a few minutes
#                    to make, once)
#   clone            a clone of that history as a user's clone is: about a thousand references
#                    in a packed-refs file, a commit-graph file, a clean working tree
#                    (bench/scratch.sh real_clone; two minutes more, once)
#   large            the uniform shape at 100,000 files in 1,000 folders, 50,000 commits
#   uniform          the uniform shape at 2,000 files in 50 folders, 5,000 commits
#   SHAPE            "real" or "uniform" (the default) for a size of one's own
#   --repo DIR       every case on that repository, which is only read: the cases that would
#                    write into it (the untracked cache, a commit-graph file) are left out, and the
#                    others run with whatever commit-graph file it has. --file names the busy file
#                    (default: the file most commits of the newest 2,000 touched), --rare-file one
#                    that few commits touch (default: of the files at HEAD, the one touched least
#                    often but at least twice).
#   runs             rounds per case (10 by default)
#
# Generated repositories are kept in BUILD/bench/git-repos/ (named by size, shape and the
# generator's own checksum, so a changed generator makes a fresh one) and reused by later runs.
# Git and the program run with a throw-away HOME, so neither the user's configuration nor the
# program's own files take part.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ] && [ "$1" != "--repo" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi

given="" file="" rare="" shape=uniform clone=""
case "${1:-small}" in
  --repo)
    [ $# -ge 2 ] || { echo "usage: $0 [build-folder] --repo DIR [--file PATH] [--rare-file PATH] [runs]" >&2; exit 2; }
    given="$(cd "$2" && pwd)"
    shift 2
    while [ $# -gt 0 ]; do
      case "$1" in
        --file) file="$2"; shift 2 ;;
        --rare-file) rare="$2"; shift 2 ;;
        *) break ;;
      esac
    done ;;
  small) files=1200 folders=10 commits=4000 shape=real; shift || true ;;
  real) files=4800 folders=10 commits=82000 shape=real; shift ;;
  clone) files=4800 folders=10 commits=100000 shape=real clone=1; shift ;;
  large) files=100000 folders=1000 commits=50000; shift ;;
  uniform) files=2000 folders=50 commits=5000; shift ;;
  *)
    if [ $# -lt 3 ]; then
      echo "usage: $0 [build-folder] [small|real|clone|large|uniform|FILES FOLDERS COMMITS [SHAPE]] [runs]" >&2
      exit 2
    fi
    files=$1 folders=$2 commits=$3
    shift 3
    case "${1:-}" in real|uniform) shape=$1; shift ;; esac ;;
esac
runs="${1:-10}"

bench="$build/bench/qm_git_bench"
invoke="$build/bin/quillmoor-invoke"
for program in "$bench" "$invoke"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program: build the targets qm_git_bench and quillmoor-invoke first" >&2
    exit 1
  fi
done

source "$root/bench/scratch.sh"
scratch_home qm-git-bench

if [ -n "$given" ]; then
  repo="$given"
  if [ -z "$file" ]; then
    file="$(git -C "$repo" log -n 2000 --no-merges --format= --name-only | sed '/^$/d' | sort | uniq -c | sort -rn |
      while read -r count path; do [ -f "$repo/$path" ] && { echo "$path"; break; }; done)"
  fi
  if [ -z "$rare" ]; then
    rare="$(git -C "$repo" log --no-merges --format= --name-only HEAD | sed '/^$/d' | sort | uniq -c | sort -n |
      while read -r count path; do [ "$count" -ge 2 ] && [ -f "$repo/$path" ] && { echo "$path"; break; }; done)"
  fi
  writes=""
else
  if [ -n "$clone" ]; then
    repo="$(real_clone "$root" "$build")"
  else
    repo="$(generated_repo "$root" "$build" "$files" "$folders" "$commits" "$shape")"
  fi
  read -r file rare < <(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import make_repo as m
print(*m.case_files(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))' "$here" "$shape" "$files" "$folders")
  writes="--writes"
fi

# The page half-way down the history, where the walk has to pass over many commits first.
skip=$(( $(git -C "$repo" rev-list --count HEAD) / 2 ))
echo "repository: $repo ($(git -C "$repo" rev-list --count --all) commits, $(git -C "$repo" ls-files | wc -l) files;" \
  "$(git --version); $runs alternating rounds per case)"
# Not exec: the trap above still has to remove the throw-away HOME.
"$bench" --repo "$repo" --invoke "$invoke" --file "$file" ${rare:+--rare-file "$rare"} --skip "$skip" --runs "$runs" $writes
