#!/usr/bin/env bash
# The tag list of a clone with as many tags as git's own (1,008: two thirds annotated, each with a
# message and a signature block of a real signed tag's size, the rest lightweight; packed, as a
# clone's references are), beside `git for-each-ref refs/tags` with the same fields: qm_git_bench's
# case "tag list" on that repository, RUNS alternating rounds. The tagged repository is made once,
# from the real-shaped history bench/git/make_repo.py makes (its pack files linked, not copied), in
# BUILD/bench/git-repos/. Builds nothing: build qm_git_bench and quillmoor-invoke first.
#
#   bench/git/tags.sh [build-folder] [runs] [invoke]
#
# `invoke` names another quillmoor-invoke to time (an earlier build, for a figure before a change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-10}"
invoke="${3:-$build/bin/quillmoor-invoke}"
bench="$build/bench/qm_git_bench"
[ -x "$bench" ] && [ -x "$invoke" ] || { echo "build qm_git_bench and quillmoor-invoke first" >&2; exit 1; }
source "$root/bench/scratch.sh"
history="$(real_history "$root" "$build")"
tagged="$history-1008-tags"
if [ ! -e "$tagged.complete" ]; then
  echo "tagging $tagged" >&2
  rm -rf "$tagged"
  git clone -q --no-checkout "$history" "$tagged"  # its own pack, linked
  git -C "$tagged" tag -l | xargs -r git -C "$tagged" tag -d >/dev/null
  # 1,008 tags on commits spread over the first-parent history, oldest first.
  step=$(( $(git -C "$tagged" rev-list --first-parent --count HEAD) / 1008 ))
  git -C "$tagged" rev-list --first-parent --reverse HEAD | awk -v s="$step" 'NR % s == 1' | head -n 1008 | {
    n=0
    signature="-----BEGIN PGP SIGNATURE-----"$'\n\n'"$(head -c 600 /dev/zero | tr '\0' 'Q' | fold -w 64)"$'\n'"-----END PGP SIGNATURE-----"
    while read -r oid; do
      n=$((n + 1))
      when=$(git -C "$tagged" log -1 --format=%ct "$oid")
      if [ $((n % 3)) -eq 0 ]; then
        echo "reset refs/tags/v0.$n"; echo "from $oid"; echo
      else
        message="Quillmoor 0.$n"$'\n\n'"Release 0.$n of the project."$'\n'"$signature"$'\n'
        echo "tag v0.$n"; echo "from $oid"; echo "tagger Rel Eng <rel@example.com> $((when + 3600)) +0000"
        echo "data ${#message}"; printf '%s\n' "$message"
      fi
    done
  } | git -C "$tagged" fast-import --quiet
  git -C "$tagged" pack-refs --all
  touch "$tagged.complete"
fi
scratch_home qm-tags-bench
echo "repository: $tagged ($(git -C "$tagged" tag -l | wc -l) tags; $(git --version); $runs alternating rounds)"
"$bench" --repo "$tagged" --invoke "$invoke" --file "$(git -C "$tagged" ls-tree -r --name-only HEAD | head -1)" --only "tag list" --runs "$runs"
