#!/usr/bin/env bash
# The bash completion, as bash calls it: each line typed so far, and the words it must offer, where
# the splitting of a line into words and the quoting of what is offered count. That it offers every
# command, kind, field and entry of vazode's tables is checked against the tables themselves
# (tests/cli/test_completion.cpp).
#     check_completion.sh COMPLETION_SCRIPT VAZODE
COMPLETION=$1
VAZODE=$2
here=$(dirname "$0")
failed=0

expect() {
  local typed=$1 wanted=$2 offered
  offered=$(bash "$here/complete_line.sh" "$COMPLETION" "$VAZODE" "$typed" | tr '\n' '|')
  if [[ $offered != "$wanted" ]]; then
    echo "after '$typed': offered '$offered', wanted '$wanted'" >&2
    failed=1
  fi
}

expect "vazode " "show|set|names|max-money|max-jobs|max-capacity|restore-status|backups|restore|--kind|--help|--version|"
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
