#!/usr/bin/env bash
# The whole program as a player runs it, started three times on the same save
# folders, driven by the frame-keyed input scripts beside this file (every
# frame 1/60 s):
#
#   whole_program.sh first|level|second PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER
#
# "first" starts on empty folders below WORK_FOLDER and plays first_run.txt:
# a profile made and its options set. "level" plays level_run.txt on what the
# first left: Forest Falls level 1 won and the window closed while Pib
# disappears. "second" plays second_run.txt on what that left: the music
# switched off and the game left from the pause menu. Each run must end with
# status 0, and the save tool's dump of the current profile must show what
# the runs did; the level stays completed after the window was closed and
# the game started again. Exit 77 (skipped) when no OpenGL context can be
# made here.
set -u
mode=$1 exe=$2 savetool=$3 data=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
case "$mode" in
  first) rm -rf "$work"; mkdir -p "$work/data" "$work/config" ;;
  level | second) [ -d "$work/data" ] || { echo "no first run in $work" >&2; exit 1; } ;;
  *) echo "usage: $0 first|level|second PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER" >&2; exit 2 ;;
esac
. "$here/run_game.sh"
run_game "$exe" "$data" "$work" "$here/${mode}_run.txt" "$work/$mode.stderr" "the $mode run"

# The second slot is the current profile, its name typed in the first run,
# its visual effects set to Medium; Forest Falls level 1 is completed from
# the level run on.
expected=("slot 1" "name Anna" "visual_effects_level 2")
case "$mode" in
  first) expected+=("music_on 1" "completed\.1( 0)+") ;;
  level) expected+=("music_on 1" "completed\.1 1( 0)*") ;;
  second) expected+=("music_volume 0" "music_on 0" "completed\.1 1( 0)*") ;;
esac
expect_profile "$savetool" "$work" "$mode.profile" "after the $mode run" "${expected[@]}"
echo "the $mode run ended with status 0 and its profile was saved"
