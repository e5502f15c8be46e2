#!/usr/bin/env bash
# A level won is kept when the window is closed while Pib disappears: the
# whole program on save folders holding the start profile and a new profile
# Anna, written by the save tool as a first start and the profile screen
# leave them, plays Forest Falls level 1 and is closed between the last egg
# and the end fade (quit_while_disappearing_run.txt), then starts again on the
# same folders and is left from the main menu
# (quit_while_disappearing_restart.txt). Both runs must end with status 0 and
# the save tool's dump must show the level completed after each.
#
#   quit_while_disappearing.sh PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
exe=$1 savetool=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
. "$here/run_game.sh"
write_profile "$savetool" "$work" "slot 0" "name Pibwren" "visual_effects_level 1"
write_profile "$savetool" "$work" "slot 1" "name Anna" "visual_effects_level 2"
expect_completed() {
  expect_profile "$savetool" "$work" "$1.profile" "after $2" "name Anna" "completed\.1 1( 0)*"
}
expect_profile "$savetool" "$work" start.profile "before the run" "name Anna" "completed\.1( 0)+"
run_game "$exe" "$data" "$work" "$here/quit_while_disappearing_run.txt" "$work/quit.stderr" \
  "the run closed while Pib disappears"
expect_completed quit "the window was closed while Pib disappeared"
run_game "$exe" "$data" "$work" "$here/quit_while_disappearing_restart.txt" "$work/restart.stderr" "the restart"
expect_completed restart "the restart"
echo "Forest Falls level 1 stayed completed after the window was closed while Pib disappeared"
