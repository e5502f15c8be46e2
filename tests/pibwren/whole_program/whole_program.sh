#!/usr/bin/env bash
# The whole program as a player runs it, twice on the same save folders, driven
# by the frame-keyed input scripts beside this file (every frame 1/60 s):
#
#   whole_program.sh first|second PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER
#
# "first" starts on empty folders below WORK_FOLDER and plays first_run.txt;
# "second" plays second_run.txt on what the first left there. Each run must
# end with status 0, and the save tool's dump of the current profile must show
# what the runs did. Exit 77 (skipped) when no OpenGL context can be made here.
set -u
mode=$1 exe=$2 savetool=$3 data=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
case "$mode" in
  first) rm -rf "$work"; mkdir -p "$work/data" "$work/config" ;;
  second) [ -d "$work/data" ] || { echo "no first run in $work" >&2; exit 1; } ;;
  *) echo "usage: $0 first|second PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER" >&2; exit 2 ;;
esac
. "$here/run_game.sh"
run_game "$exe" "$data" "$work" "$here/${mode}_run.txt" "$work/$mode.stderr" "the $mode run"

"$savetool" dump "$work/data/Quorrin/Pibwren/cloud" "$work/$mode.profile" || exit 1
expect() {
  grep -Eqx "$1" "$work/$mode.profile" && return
  cat "$work/$mode.profile" >&2
  echo "after the $mode run the current profile has no line matching: $1" >&2
  exit 1
}
# The second slot is the current profile, its name typed in the first run,
# its visual effects set to Medium and Forest Falls level 1 completed there.
expect "slot 1"
expect "name Anna"
expect "visual_effects_level 2"
expect "completed\.1 1( 0)*"
if [ "$mode" = second ]; then
  expect "music_volume 0"
  expect "music_on 0"
else
  expect "music_on 1"
fi
echo "the $mode run ended with status 0 and its profile was saved"
