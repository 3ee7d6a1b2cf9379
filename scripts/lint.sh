#!/usr/bin/env bash
# Runs shellcheck over every shell script of the working tree that git tracks or would track,
# installing it where it is missing: each *.sh, each file whose #! line names sh or bash, and each
# that names its shell in a "# shellcheck shell=" line near its top (as the bash completion, which
# has no #! line, does). Then ESLint and Prettier's check over each of its *.js, *.mjs and *.cjs
# files, as web/package-lock.json pins them (installed as scripts/web.sh installs its test tools),
# with web/eslint.config.js and web/.prettierrc.json. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/web-tools.sh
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

javascript=()
for file in "${files[@]}"; do
  case "$file" in *.js | *.mjs | *.cjs) javascript+=("$file") ;; esac
done
web_node_modules
eslint=web/node_modules/.bin/eslint
prettier=web/node_modules/.bin/prettier
echo "eslint $("$eslint" --version | sed 's/^v//') and prettier $("$prettier" --version) over ${#javascript[@]} JavaScript files"
# The configuration's ignores, not a warning, keep out what is not the project's own.
"$eslint" --config web/eslint.config.js --max-warnings 0 --no-warn-ignored -- "${javascript[@]}"
"$prettier" --config web/.prettierrc.json --check -- "${javascript[@]}" ||
  { echo "lint.sh: (cd web && npm run format) lays the files out as Prettier would" >&2; exit 1; }
