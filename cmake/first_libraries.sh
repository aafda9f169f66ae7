#!/usr/bin/env bash
# Prints, one a line, the libraries a program that links LIBRARY should name before every other:
# the ones behind most of the loader's symbol look-ups at start.
#
# The loader looks a symbol up in every loaded object in turn, in the order the program and its
# libraries name them, until one defines it. A library whose own relocations name tens of
# thousands of its own symbols (a speech synthesiser's voice tables, for one) sits deep in that
# order behind the library that brings it in, so each of those look-ups first passes fifty or
# more other objects. Named first by the program, the library is the second object searched.
#
# The loader itself reports, for LIBRARY run as the main object, the search order and every
# binding; a library is chosen when its look-ups pass more than a fifth of all objects passed
# (moving libraries of smaller shares forward gained nothing measurable), and only if neither it
# nor a library it brings in (those move forward with it) defines a symbol found today in an
# object searched before that one: moving them must change no binding.
#
#   first_libraries.sh LIBRARY [LOADER]
set -euo pipefail
library="$1"
loader="${2:-}"
if [ -z "$loader" ]; then
  loader="$(readelf -lW /bin/sh | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')"
fi
[ -x "$loader" ] || exit 0
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
# Listing the objects, the loader prints them in the order they are searched (the library first).
order="$(LD_DEBUG=bindings LD_DEBUG_OUTPUT="$report" LD_TRACE_LOADED_OBJECTS=1 LD_WARN=yes LD_BIND_NOW=yes \
  "$loader" "$library" 2>/dev/null | awk -v lib="$library" 'BEGIN { print lib } $2 == "=>" && $3 ~ /^\// { print $3 }')" || true
found=("$report".*)
[ -e "${found[0]}" ] || exit 0
trace="${found[0]}"
trap 'rm -f "$report" "$trace"' EXIT

# Candidates: name, look-ups and their cost in objects passed.
candidates="$(awk '
  NR == FNR { pos[$1] = FNR; next }
  /binding file/ { to = $0; sub(/.* to /, "", to); sub(/ \[.*/, "", to);
                   if (to in pos) { count[to]++; cost[to] += pos[to]; total += pos[to] } }
  END { for (t in cost) if (cost[t] * 5 > total && pos[t] > 2) print count[t], t }
' <(printf '%s\n' "$order") "$trace" | sort -rn | awk '{ print $2 }')"

# The first symbol one of LIBRARIES defines that is bound today to an object searched before it.
clash_of() {
  local lib
  for lib in "$@"; do
    nm -D --defined-only "$lib" 2>/dev/null | awk '{ print $NF }' | sed 's/@.*//' |
      awk -v lib="$lib" -v trace="$trace" '
        FILENAME == "-" { defined[$1] = 1; next }
        FILENAME != trace { pos[$1] = FNR; next }
        /binding file/ { to = $0; sub(/.* to /, "", to); sub(/ \[.*/, "", to);
                         name = $0; sub(/.*symbol `/, "", name); sub(/'"'"'.*/, "", name);
                         if (to != lib && (to in pos) && (lib in pos) && pos[to] < pos[lib] && (name in defined)) {
                           print name; exit } }
      ' - <(printf '%s\n' "$order") "$trace"
  done | head -1
}

# LIBRARY's own needed libraries are searched right after it wherever the others go: they are the
# ones a library brought in cannot pass.
direct="$(readelf -dW "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
for candidate in $candidates; do
  brought="$(LD_TRACE_LOADED_OBJECTS=1 "$loader" "$candidate" 2>/dev/null |
    awk -v direct="$direct" 'BEGIN { n = split(direct, d, "\n"); for (i = 1; i <= n; ++i) skip[d[i]] = 1 }
                              $2 == "=>" && $3 ~ /^\// && !($1 in skip) { print $3 }')" || true
  # shellcheck disable=SC2086
  if [ -z "$(clash_of "$candidate" $brought)" ]; then basename "$candidate"; fi
done
