# shellcheck shell=bash # sourced by the scripts that time their phases, never run
# How long each phase of a script takes, told as it ends ("== phase build: 431.2 s") and, when the
# script that first sourced this exits, in a table of every phase, those of the scripts it ran
# included: they add theirs to the same file, named in VELMORA_PHASES.
#
#     phase NAME [COMMAND...]              ends the phase running, begins NAME; with a COMMAND,
#                                          runs it in this shell (what it exports stays) and ends NAME
#     phase_end                            ends the phase running
#     side_by_side GROUP FUNCTION ITEM...  "GROUP ITEM" for each ITEM: FUNCTION ITEM in the
#                                          background, as many at a time as there are cores
#
# Meant for scripts under set -e: a failing command ends the script, and its phase is told as failed.

if [ -z "${VELMORA_PHASES:-}" ] || [ ! -f "$VELMORA_PHASES" ]; then
  VELMORA_PHASES=$(mktemp "${TMPDIR:-/tmp}/velmora-phases.XXXXXX")
  export VELMORA_PHASES
  _phases_owner=$BASHPID
fi
_phases_now() { local now=${EPOCHREALTIME//[!0-9]/}; echo $((now / 1000)); } # in milliseconds
_phases_began=$(_phases_now)
_phase_name='' _phase_start=''

_phases_seconds() { echo "$(($1 / 1000)).$(($1 % 1000 / 100)) s"; }

# NAME MILLISECONDS [NOTE]
_phase_told() {
  echo "== phase $1: $(_phases_seconds "$2")${3:+ ($3)}"
  # Not made again once the table is printed, by a suite stopped after its script.
  if [ -f "$VELMORA_PHASES" ]; then printf '%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$VELMORA_PHASES"; fi
}

phase_end() {
  if [ -n "$_phase_name" ]; then
    _phase_told "$_phase_name" $(($(_phases_now) - _phase_start)) "${1:-}"
    _phase_name=''
  fi
}

phase() {
  phase_end
  _phase_name=$1 _phase_start=$(_phases_now)
  shift
  if [ $# -gt 0 ]; then
    "$@"
    phase_end
  fi
}

phases_summary() {
  [ "${_phases_owner:-}" = "$BASHPID" ] && [ -f "$VELMORA_PHASES" ] || return 0
  local name milliseconds note
  echo "== phases"
  while IFS=$'\t' read -r name milliseconds note; do
    printf '   %-24s %10s%s\n' "$name" "$(_phases_seconds "$milliseconds")" "${note:+   $note}"
  done <"$VELMORA_PHASES"
  printf '   %-24s %10s\n' "total" "$(_phases_seconds $(($(_phases_now) - _phases_began)))"
  rm -f "$VELMORA_PHASES"
}

_phases_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    phase_end "failed with status $status"
  fi
  phase_end
  phases_summary
}
trap _phases_exit EXIT
# As on an interrupt, the command running ends first, so that the table holds its phases.
trap 'exit 143' TERM

# Each ITEM's output goes to a log of its own, printed whole when it ends; the run fails once all
# have ended if any failed. FUNCTION should end by exec'ing the suite, so that the PID waited for,
# and ended on an exit or interrupt, is the suite's own. In a subshell, so that its traps and
# variables stay its own.
side_by_side() { (_suites "$@"); }
_suites() {
  group=$1 run=$2 failed=0 how="one after another"
  shift 2
  items="$*" slots=$(nproc) began=$(_phases_now)
  [ "$slots" -lt 2 ] || how="side by side"
  suite_logs=$(mktemp -d "${TMPDIR:-/tmp}/velmora-suites.XXXXXX")
  declare -gA suite_of=() start_of=()
  trap _suites_end EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  while [ $# -gt 0 ] || [ ${#suite_of[@]} -gt 0 ]; do
    if [ $# -gt 0 ] && [ ${#suite_of[@]} -lt "$slots" ]; then
      "$run" "$1" >"$suite_logs/$1.log" 2>&1 &
      suite_of[$!]=$1 start_of[$!]=$(_phases_now)
      shift
      continue
    fi
    # Polled: when two end together, wait -n refuses the PID of the one bash has already reaped
    # ("no such job"), where wait PID still tells its status.
    sleep 0.2
    for pid in "${!suite_of[@]}"; do
      ! kill -0 "$pid" 2>/dev/null || continue
      status=0
      wait "$pid" || status=$?
      item=${suite_of[$pid]}
      unset "suite_of[$pid]"
      echo "== $group $item: its output"
      cat "$suite_logs/$item.log"
      if [ "$status" -eq 0 ]; then
        _phase_told "$group $item" $(($(_phases_now) - start_of[$pid])) "$how"
      else
        _phase_told "$group $item" $(($(_phases_now) - start_of[$pid])) "$how, failed with status $status"
        failed=1
      fi
    done
  done
  [ "$failed" -eq 0 ] || how="$how, not all passed"
  _phase_told "$group" $(($(_phases_now) - began)) "${items// /, } $how"
  exit "$failed"
}

# The suites still running: asked to end, killed after 15 s, each waited for.
_suites_end() {
  local pid
  for pid in "${!suite_of[@]}"; do
    kill "$pid" 2>/dev/null || true
    _phase_told "$group ${suite_of[$pid]}" $(($(_phases_now) - start_of[$pid])) "$how, stopped unfinished"
  done
  for pid in "${!suite_of[@]}"; do
    for _ in $(seq 150); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$suite_logs"
}
