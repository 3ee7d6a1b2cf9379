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
checked=(open_state web_core)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}" "${checked[@]/#/replay_}" \
  make_fuzz_seeds

# Seeds: the shipped samples and the emulators' states, each in the input layout of its target
# (tests/fuzz/OpenStateInput.h, WebCoreInput.h): as it is for the codecs, followed by a plan for the
# open state, preceded by the call's arguments for the page's calls. Each must open its state in
# its target, or it would fuzz no codec: the replay names every one that does not.
seeds=build-fuzz/seeds
build-fuzz/tests/fuzz/make_fuzz_seeds "$seeds" samples tests/data
for target in "${checked[@]}"; do
  if ! "build-fuzz/tests/fuzz/replay_$target" --each-opens "$seeds/$target" \
    >"build-fuzz/seeds-$target.log" 2>&1; then
    echo "fuzz.sh: seeds that do not reach fuzz_$target's parser; the log: build-fuzz/seeds-$target.log"
    grep -E 'opens no state|ERROR|SUMMARY|runtime error|does not hold' \
      "build-fuzz/seeds-$target.log" | head -20 || true
    exit 1
  fi
done
rm -rf "$seeds/text_rules"
mkdir -p "$seeds/text_rules"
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
