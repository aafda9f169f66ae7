#!/usr/bin/env bash
# Builds the component fixtures of the WebAssembly tests into $1: C add-ons compiled for wasm32
# and made components with the pinned jco, and type-only (dummy) components of hand-written
# worlds. Run by CTest before the tests that read them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$1"
mkdir -p "$out"
jco="$here/node_modules/.bin/jco"
if [ ! -x "$jco" ]; then
  echo "build-fixtures: jco is missing; run scripts/setup.sh" >&2
  exit 1
fi
addon_wit="$root/src/features/addons/wit/qvx-addon.wit"
wasi_wit="$here/node_modules/@bytecodealliance/jco/lib/wit/builtin/0.2.12"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A freestanding C add-on: $1 the source's name, $2 the WIT file or folder.
c_addon() {
  clang-14 --target=wasm32 -O2 -mbulk-memory -nostdlib -Wl,--no-entry -o "$work/$1.core.wasm" "$here/$1.c"
  "$jco" embed --wit "$2" -n addon -o "$work/$1.embedded.wasm" "$work/$1.core.wasm" >/dev/null
  "$jco" new "$work/$1.embedded.wasm" -o "$out/$1.wasm" >/dev/null
}

# A component with the world's types and functions that only trap: $1 the output's name, $2
# the WIT, $3 the world.
dummy() {
  "$jco" embed --dummy --wit "$2" -n "$3" -o "$work/$1.embedded.wasm" >/dev/null
  "$jco" new "$work/$1.embedded.wasm" -o "$out/$1.wasm" >/dev/null
}

c_addon echo "$addon_wit"
c_addon misbehave "$addon_wit"

# A C add-on on the WASI C library (as a reactor), made a component with the WASI adapter.
clang-14 --target=wasm32-wasi -mexec-model=reactor -O2 -Wl,--strip-all -o "$work/wasi-probe.core.wasm" "$here/wasi-probe.c"
"$jco" embed --wit "$addon_wit" -n addon -o "$work/wasi-probe.embedded.wasm" "$work/wasi-probe.core.wasm" >/dev/null
"$jco" new "$work/wasi-probe.embedded.wasm" --wasi-reactor -o "$out/wasi-probe.wasm" >/dev/null
dummy addon-dummy "$addon_wit" addon

# The add-on world with `col` for `column`, and one without `ui-contributions`.
sed 's/    column: u32,/    col: u32,/' "$addon_wit" > "$work/col.wit"
dummy col "$work/col.wit" addon
sed '/^  export ui-contributions;$/d' "$addon_wit" > "$work/no-ui.wit"
dummy no-ui "$work/no-ui.wit" addon

# A world importing every WASI 0.2.12 interface the host links.
mkdir -p "$work/all-wasi/deps"
for pkg in cli clocks filesystem io random sockets; do cp "$wasi_wit/wasi-$pkg/package.wit" "$work/all-wasi/deps/$pkg.wit"; done
{
  echo "package quillmoor:fixtures;"
  echo "world all-wasi {"
  for i in clocks/wall-clock clocks/monotonic-clock filesystem/preopens random/random random/insecure \
           random/insecure-seed cli/exit cli/environment cli/stdin cli/stdout cli/stderr cli/terminal-input \
           cli/terminal-output cli/terminal-stdin cli/terminal-stdout cli/terminal-stderr \
           sockets/tcp-create-socket sockets/udp-create-socket sockets/instance-network sockets/network \
           sockets/ip-name-lookup io/error io/poll io/streams filesystem/types sockets/tcp sockets/udp; do
    echo "  import wasi:$i@0.2.12;"
  done
  echo "}"
} > "$work/all-wasi/world.wit"
dummy all-wasi "$work/all-wasi" all-wasi

# Hand-made components in the text format.
for wat in host-call; do "$jco" parse "$here/$wat.wat" -o "$out/$wat.wasm"; done

# A JavaScript add-on on the script engine, without the HTTP interfaces (12 MB); and the same
# script in the default build, which imports `wasi:http/types@0.2.10`, an interface the host
# does not provide (built beside it).
"$jco" componentize "$here/js-addon.js" --wit "$addon_wit" -n addon -o "$out/js-addon-http.wasm" >/dev/null &
http_build=$!
"$jco" componentize "$here/js-addon.js" --wit "$addon_wit" -n addon --disable http fetch-event \
  -o "$out/js-addon.wasm" >/dev/null
wait "$http_build"
