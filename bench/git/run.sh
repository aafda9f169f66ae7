#!/usr/bin/env bash
# The Git benchmark: makes (once) a repository with bench/git/make_repo.py, then times each case
# of qm_git_bench (commit graph pages, status summary, changed files, log, indexing the history
# into the analytics store, log search, file history of a busy and of a rarely touched file,
# blame) against git in the same run and prints
# one line per case: the best of RUNS runs of git, of quillmoor-invoke and of the engine call
# in-process, and the ratios to git.
# Builds nothing: build the targets qm_git_bench and quillmoor-invoke first. Exits non-zero only
# when something fails to run, never because of a ratio.
#
#   bench/git/run.sh [build-folder] [small|large|FILES FOLDERS COMMITS] [runs]
#
#   small (default)  2,000 files in 50 folders, 5,000 commits: seconds, generation included
#   large            100,000 files in 1,000 folders, 50,000 commits: a few minutes to make, once
#
# Repositories are kept in BUILD/bench/git-repos/ (named by size and by the generator's own
# checksum, so a changed generator makes a fresh one) and reused by later runs. Git and the
# program run with a throw-away HOME, so neither the user's configuration nor the program's own
# files take part.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
shift || true

case "${1:-small}" in
  small) files=2000 folders=50 commits=5000; shift || true ;;
  large) files=100000 folders=1000 commits=50000; shift ;;
  *)
    if [ $# -lt 3 ]; then
      echo "usage: $0 [build-folder] [small|large|FILES FOLDERS COMMITS] [runs]" >&2
      exit 2
    fi
    files=$1 folders=$2 commits=$3
    shift 3 ;;
esac
runs="${1:-5}"

bench="$build/bench/qm_git_bench"
invoke="$build/bin/quillmoor-invoke"
for program in "$bench" "$invoke"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program: build the targets qm_git_bench and quillmoor-invoke first" >&2
    exit 1
  fi
done

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-git-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1
unset GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE

generator="$(sha1sum "$here/make_repo.py" | cut -c1-8)"
repo="$build/bench/git-repos/$files-$folders-$commits-$generator"
# The mark sits beside the repository: inside, it would be one more untracked file.
if [ ! -e "$repo.complete" ]; then
  echo "making $repo ($files files in $folders folders, $commits commits)" >&2
  rm -rf "$repo"
  mkdir -p "$(dirname "$repo")"
  started=$SECONDS
  python3 "$here/make_repo.py" "$repo" --files "$files" --folders "$folders" --commits "$commits"
  touch "$repo.complete"
  echo "made in $(( SECONDS - started )) s" >&2
fi

# The page half-way down the history, where the walk has to pass over many commits first.
skip=$(( $(git -C "$repo" rev-list --count HEAD) / 2 ))
# The generator's first busy file, for the history and the blame, and its rarely touched file,
# for a history that passes over many commits (none when there are too few files).
read -r file rare < <(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import make_repo as m
print(m.hot_files(int(sys.argv[2]), int(sys.argv[3]))[0], m.rare_file(int(sys.argv[2]), int(sys.argv[3])) or "")' \
  "$here" "$files" "$folders")
echo "repository: $repo ($(git -C "$repo" rev-list --count --all) commits, $(git -C "$repo" ls-files | wc -l) files;" \
  "$(git --version); best of $runs run$([ "$runs" = 1 ] || echo s))"
# Not exec: the trap above still has to remove the throw-away HOME.
"$bench" --repo "$repo" --invoke "$invoke" --file "$file" ${rare:+--rare-file "$rare"} --skip "$skip" --runs "$runs"
