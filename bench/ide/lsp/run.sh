#!/usr/bin/env bash
# The language-server benchmark: makes (once) a TypeScript project of 200 modules with
# make_project.py, linked to the locked typescript-language-server of tests/support/npm, and a
# repository of 2,000 TypeScript files of 20 KB with make_tree.py, both in BUILD/bench; then runs
# bench.py, which times the server through quillmoor-invoke --serve against a minimal client of
# its own, and the built-in definition and hover lookups against git grep -w. Builds nothing:
# build quillmoor-invoke and run scripts/setup.sh first. Exits non-zero only when something fails
# to run, never because of a figure.
#
#   bench/ide/lsp/run.sh [build-folder] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-5}"
invoke="$build/bin/quillmoor-invoke"
npm="$root/tests/support/npm/node_modules"
if [ ! -x "$invoke" ]; then
  echo "no program at $invoke: build the target quillmoor-invoke first" >&2
  exit 1
fi
[ -e "$npm/.bin/typescript-language-server" ] || { echo "no typescript-language-server: run scripts/setup.sh" >&2; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/qm-lsp-bench.XXXXXX")"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" GIT_CONFIG_NOSYSTEM=1

project="$build/bench/ide-lsp-project/$(sha1sum "$here/make_project.py" | cut -c1-8)"
if [ ! -e "$project.complete" ]; then
  rm -rf "$project"
  python3 "$here/make_project.py" "$project"
  mkdir -p "$project/node_modules/.bin"
  ln -s "$npm/typescript-language-server" "$project/node_modules/typescript-language-server"
  ln -s "$npm/typescript" "$project/node_modules/typescript"
  ln -s "$npm/.bin/typescript-language-server" "$project/node_modules/.bin/typescript-language-server"
  touch "$project.complete"
fi
tree="$build/bench/ide-lookup-tree/$(sha1sum "$here/make_tree.py" | cut -c1-8)"
if [ ! -e "$tree.complete" ]; then
  echo "making $tree" >&2
  rm -rf "$tree"
  python3 "$here/make_tree.py" "$tree"
  touch "$tree.complete"
fi
echo "$(node --version) $(cat "$npm/typescript-language-server/package.json" | python3 -c 'import json,sys; print("typescript-language-server", json.load(sys.stdin)["version"])'); $(git --version)"
python3 "$here/bench.py" "$invoke" "$project" "$tree" "$runs"
