#!/bin/bash
# The work one `vazode set` of one field does, a line a kind and state: the zlib streams and calls
# it makes and the system calls it makes, counted by a preloaded shim and by strace.
#   bash bench/calls.sh [VAZODE]          (VAZODE: build/vazode)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
vazode=$(realpath "${1:-$top/build/vazode}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/count_zlib.so" "$top/bench/count_zlib.c" -ldl
export XDG_STATE_HOME="$work/state"
for state in "$top"/samples/* "$top"/tests/data/fceux-slot.fc2 "$top"/tests/data/mednafen-auto.mca \
  "$top"/tests/data/retroarch-rzip.state; do
  copy="$work/$(basename "$state")"
  cp "$state" "$copy"
  # One save first, so that each count is of a save whose backup is already kept.
  "$vazode" set "$copy" 1.Str=41 >/dev/null
  zlib=$(LD_PRELOAD="$work/count_zlib.so" "$vazode" set "$copy" 1.Str=42 2>&1 >/dev/null | grep '^zlib:')
  calls=$(strace -f -c -o "$work/strace" "$vazode" set "$copy" 1.Str=43 >/dev/null 2>&1; awk '$NF == "total" {print $4}' "$work/strace")
  printf '%-28s %s; %s system calls\n' "$(basename "$state")" "${zlib#zlib: }" "$calls"
done
