#!/usr/bin/env bash
# The game's binary is hardened as Debian hardens its games:
#   hardening_test.sh BINARY
# position-independent (PIE), all its relocations made at start (BIND_NOW)
# and then made read-only (RELRO), its stacks guarded (it calls
# __stack_chk_fail) and the C library's checked calls in use (_FORTIFY_SOURCE:
# it calls the __*_chk forms). Read from the ELF headers and dynamic symbols
# with readelf, as devscripts' hardening-check reads them, so it holds for a
# stripped binary (the package's) as well as for the build's.
set -uo pipefail
binary="$1"
[ -f "$binary" ] || { echo "FAIL: no binary at $binary"; exit 1; }
failed=0
check() {
  if [ "$1" = 0 ]; then echo "ok    $2"; else echo "FAIL  $2"; failed=1; fi
}

header="$(readelf -hW "$binary")" || { echo "FAIL: readelf cannot read $binary"; exit 1; }
dynamic="$(readelf -dW "$binary")"
segments="$(readelf -lW "$binary")"
symbols="$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" { print $8 }' | sed 's/@.*//')"

grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" && grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic"
check $? "position-independent executable (PIE)"
grep -Eq '\(BIND_NOW\)|FLAGS.*[[:space:]]NOW' <<<"$dynamic"
check $? "bound at start (-z now)"
grep -q 'GNU_RELRO' <<<"$segments"
check $? "relocations read-only after start (-z relro)"
grep -qx '__stack_chk_fail' <<<"$symbols"
check $? "stack protector (__stack_chk_fail)"
# The game copies and formats text: a fortified build calls the checked forms.
chk="$(grep -E '^__[a-z0-9_]+_chk$' <<<"$symbols" | grep -vx '__stack_chk_fail' | sort -u | tr '\n' ' ')"
[ -n "$chk" ]
check $? "checked C library calls (_FORTIFY_SOURCE): ${chk:-none}"

[ "$failed" = 0 ] && echo "PASS" || exit 1
