#!/usr/bin/env bash
# Runs shellcheck over every shell script of the working tree that git tracks or would track,
# installing it where it is missing: each *.sh, each file whose #! line names sh or bash, and each
# that names its shell in a "# shellcheck shell=" line near its top (as the bash completion, which
# has no #! line, does). Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null || bash scripts/setup.sh lint
files=()
while IFS= read -r -d '' file; do
  # A link is checked where it points, and a deleted file not at all.
  if [ -f "$file" ] && [ ! -L "$file" ]; then files+=("$file"); fi
done < <(git ls-files -z --cached --others --exclude-standard)
# Outside a git work tree there is no list, and awk would wait on its input.
[ ${#files[@]} -gt 0 ] || { echo "lint.sh: git lists no files here" >&2; exit 1; }
mapfile -t scripts < <(awk '
  FNR == 1 && (FILENAME ~ /\.sh$/ || /^#!.*[\/ ](ba)?sh([ \t]|$)/) || /^# shellcheck shell=/ { print FILENAME; nextfile }
  FNR > 5 { nextfile }' "${files[@]}")
echo "shellcheck $(shellcheck --version | sed -n 's/^version: //p') over ${#scripts[@]} scripts"
# With what each script sources, so that a function or variable of the sourced file is known.
shellcheck -x "${scripts[@]}"
