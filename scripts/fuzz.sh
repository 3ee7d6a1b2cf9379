#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under the address and undefined-behaviour
# sanitizers into build-fuzz/ and runs each of them: by default for a bounded number of inputs
# (FUZZ_RUNS, 20000 each, as the test command does), or for SECONDS each when given:
#
#     bash scripts/fuzz.sh [SECONDS]
#
# A crash, a leak, a sanitizer report, an input over the time or memory limit fails the run and
# names the input, kept under build-fuzz/findings/. The inputs each target found worth keeping
# stay in build-fuzz/corpus/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-}"
runs="${FUZZ_RUNS:-20000}"
targets=(containers open_state text_rules web_core)

bash scripts/setup.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_UI=OFF -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}" vazode

# Seeds: the shipped samples and the emulators' states; for the open state each is followed by
# the bytes of a plan (its kind, three edits), for the page's calls preceded by the call's
# arguments (the kind, a quick action, a size, an edit).
# A seed's kind is its row in the kinds' table, as vazode tells it from the file's name and bytes.
vazode() { ASAN_OPTIONS=detect_leaks=0 build-fuzz/vazode "$@"; }
mapfile -t kinds < <(vazode words kinds)
kind_of() {
  local kind place
  kind=$(vazode show "$1" --json | sed -n 's/^  "kind": "\(.*\)",$/\1/p')
  for place in "${!kinds[@]}"; do
    if [ "${kinds[$place]}" = "$kind" ]; then
      echo "$place"
      return
    fi
  done
  echo "fuzz.sh: vazode tells no kind of $1" >&2
  exit 1
}
# The one byte of the value $1 (0-255).
byte() { printf '%b' "\\x$(printf %02x "$1")"; }
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "${targets[@]/#/$seeds/}"
edit='[{"character":2,"field":"Str","text":"99"},{"character":1,"field":"Job","text":"Ninja"}]'
for state in samples/* tests/data/*; do
  name=$(basename "$state")
  kind=$(kind_of "$state")
  cp "$state" "$seeds/containers/$name"
  {
    cat "$state"
    byte "$kind"
    printf '\x83\x02\x0c\x01\x63\x00\x00\x00\x01\x01\x02\x00\x00\x00\x00'
    head -c 46 /dev/zero
  } >"$seeds/open_state/$name"
  {
    byte $((kind * 16 + kind))
    printf '\x02'
    head -c 8 /dev/zero
    byte ${#edit}
    printf '\x00%s' "$edit"
    cat "$state"
  } >"$seeds/web_core/$name"
done
# shellcheck disable=SC2016 # '$FF', a number with the "$" hexadecimal prefix, not a variable
for text in Orrin 99 '$FF' 0x10 'il il' Abcdefg A-b 256 -1 '  42' 'Sight ' soft; do
  printf %s "$text" >"$seeds/text_rules/$(printf %s "$text" | od -An -tx1 | tr -d ' \n')"
done

mkdir -p build-fuzz/findings
bound=(-runs="$runs")
if [ -n "$seconds" ]; then
  bound=(-max_total_time="$seconds")
fi
run() {
  local target=$1
  mkdir -p "build-fuzz/corpus/$target"
  # A target without kept inputs has no folder of them in git.
  local kept=()
  if [ -d "tests/fuzz/regressions/$target" ]; then
    kept=("tests/fuzz/regressions/$target")
  fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/tests/fuzz/fuzz_$target" "${bound[@]}" -rss_limit_mb=2048 -timeout=10 \
    -dict=tests/fuzz/formats.dict -artifact_prefix="build-fuzz/findings/$target-" \
    -print_final_stats=1 "build-fuzz/corpus/$target" "$seeds/$target" "${kept[@]}" \
    >"build-fuzz/$target.log" 2>&1
}

# As many targets at a time as the machine has cores (nproc), all of them at once on enough cores.
failed=0
pids=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=("$!:$target")
  if [ ${#pids[@]} -ge "$(nproc)" ] || [ "$target" = "${targets[-1]}" ]; then
    for entry in "${pids[@]}"; do
      pid=${entry%%:*}
      name=${entry#*:}
      if wait "$pid"; then
        summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "build-fuzz/$name.log" | tail -1 || true)
        echo "fuzz_$name: ${summary:-done}"
      else
        failed=1
        echo "fuzz_$name FAILED; its log: build-fuzz/$name.log"
        grep -E 'ERROR|SUMMARY|runtime error|does not hold|Test unit written|exiting' \
          "build-fuzz/$name.log" | head -20 || true
      fi
    done
    pids=()
  fi
done
exit "$failed"
