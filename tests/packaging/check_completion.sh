#!/usr/bin/env bash
# The bash completion, as bash calls it: each line typed so far, and the words it must offer.
#     check_completion.sh COMPLETION_SCRIPT VAZODE
# As an interactive shell runs it: no -e, no -u.
source "$1"
_vazode_program=$2
failed=0

# Splits a line as bash does with its default COMP_WORDBREAKS (blanks, and "=" as a word of
# its own), calls the completion, and compares what it offers.
expect() {
  local typed=$1 wanted=$2
  COMP_LINE=$typed
  COMP_POINT=${#typed}
  local split=${typed//=/ = }
  read -ra COMP_WORDS <<< "$split"
  if [[ $typed == *" " || $typed == *"=" ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _vazode
  local offered
  offered=$(printf '%s|' "${COMPREPLY[@]}")
  if [[ $offered != "$wanted" ]]; then
    echo "after '$typed': offered '$offered', wanted '$wanted'" >&2
    failed=1
  fi
}

expect "vazode " "show|set|names|max-money|max-jobs|max-capacity|restore-status|--kind|--help|--version|"
expect "vazode ma" "max-money|max-jobs|max-capacity|"
expect "vazode --kind n" "nesten|nesticle|nestopia|"
expect "vazode set a.fc0 --kind r" "rocknes|retroarch|"
expect "vazode names " "jobs|items|spells|"
expect "vazode set a.fc0 2.Lv8" "2.Lv8CurMP=|2.Lv8MaxMP=|"
expect "vazode set a.fc0 party.m" "party.Money=|"
expect "vazode show a.fc0 4.R" "4.RHand|4.RHandNum|4.Row|"
expect "vazode set a.fc0 1.Job=Ni" "Ninja|"
expect "vazode set a.fc0 1.Job=magic" "Magic\\ Knight|"
expect "vazode set a.fc0 3.RHand=Wight" "Wight\\ Slayer|"
expect "vazode set a.fc0 3.Misc=Sigh" "Sight\\ |"
expect "vazode set a.fc0 3.Row=" "front|back|"
exit $failed
