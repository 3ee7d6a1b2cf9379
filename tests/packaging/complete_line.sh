#!/usr/bin/env bash
# What the bash completion offers after a line typed so far, one word a line, as bash calls it:
#     complete_line.sh COMPLETION_SCRIPT VAZODE LINE
# The line is split as bash does with its default COMP_WORDBREAKS (blanks, and "=" as a word of
# its own). As an interactive shell runs the completion: no -e, no -u.
# shellcheck source=SCRIPTDIR/../../packaging/completion/vazode # the one the tests give
source "$1"
_vazode_program=$2
typed=$3
COMP_LINE=$typed
COMP_POINT=${#typed}
split=${typed//=/ = }
read -ra COMP_WORDS <<< "$split"
if [[ $typed == *" " || $typed == *"=" ]]; then COMP_WORDS+=(""); fi
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_vazode
for offered in "${COMPREPLY[@]}"; do printf '%s\n' "$offered"; done
