#!/usr/bin/env bash
# The repository list's script heap per repository (bench/frontend/list_heap.ts), without the
# window: in the web view's own script engine (bench/frontend/list_heap_host.c, built here with
# the C compiler against the engine's library) and in Node. The first is the window's figure;
# Node's lays out objects otherwise and can tell a cost the window does not have. Needs the
# front end's packages (npm ci in frontend/), nothing built.
#
#   bench/frontend/list_heap.sh [count]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
count="${1:-30000}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
esbuild="$root/frontend/node_modules/.bin/esbuild"
"$esbuild" --bundle --platform=neutral --format=iife --log-level=warning "$root/bench/frontend/list_heap.ts" --outfile="$out/engine.js"
"$esbuild" --bundle --platform=node --format=esm --log-level=warning "$root/bench/frontend/list_heap.ts" --outfile="$out/node.mjs"
# shellcheck disable=SC2046
cc -O1 -o "$out/list_heap_host" "$root/bench/frontend/list_heap_host.c" $(pkg-config --cflags --libs javascriptcoregtk-4.1)
echo "web view engine: $("$out/list_heap_host" "$out/engine.js" "$count")"
echo "node:            $(node --expose-gc "$out/node.mjs" "$count")"
