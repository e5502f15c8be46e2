#!/usr/bin/env bash
# Starts of the whole program on save folders it must not or cannot use:
#
#   save_folder.sh CASE PIBWREN DATA_FOLDER WORK_FOLDER
#
#   second_start  a copy runs (held at a frame) and a second one starts on the
#                 same folders: the second says that the game is already
#                 running and exits with status 75 without changing a file;
#                 the first goes on and ends with status 0
#   cloud_file    the save folder's "cloud" is a file: status 255, the message
#                 names the folder and the reason, and the file stays
#   data_home     the data home lies below a file: status 255 with the folder
#                 and the reason, and nothing is written anywhere
#   leftovers     a save killed midway left side files and temporaries: the
#                 start that holds the lock removes those the game names, and
#                 nothing else
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
case_name=$1 exe=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
saves="$work/data/Quorrin/Pibwren"

fail() { echo "$case_name: $*" >&2; exit 1; }

# One start that must end before its first frames (a start that gets there
# ends at frame 60 with status 124); sets status, its standard error in FILE.
printf '60 timeout\n' >"$work/no_frames.txt"
start() {
  local file=$1
  (cd "$data" && QX_INPUT_SCRIPT="$work/no_frames.txt" exec timeout 120 "$exe" --visualeffects 1 --width 800 --height 600) 2>"$file"
  status=$?
  if grep -q "Direct3D\|render system" "$file"; then
    cat "$file" >&2
    echo "skipped: no OpenGL context can be made here" >&2
    exit 77
  fi
}

# The start's status and its whole standard error (the message box's title and
# text) must be these.
expect_start() {
  local file=$1 want_status=$2 want_text=$3
  [ "$status" -eq "$want_status" ] || { cat "$file" >&2; fail "ended with status $status, not $want_status"; }
  [ "$(cat "$file")" = "$want_text" ] || { printf 'wanted:\n%s\ngot:\n' "$want_text" >&2; cat "$file" >&2; fail "not the message"; }
}

# Every file and folder below the save folders with its size, time and content.
snapshot() {
  find "$work/data" "$work/config" -printf '%p %y %s %T@ %m\n' | sort
  find "$work/data" "$work/config" -type f -exec sha256sum {} + | sort
}

case "$case_name" in
  second_start)
    # The first copy is held at frame 30 while it writes its screenshot into a
    # pipe that nobody drains: started, saves read, nothing written meanwhile.
    printf '30 screenshot %s\n40 quit\n900 timeout\n' "$work/shot.fifo" >"$work/first_run.txt"
    . "$here/run_game.sh"
    hold_game "$exe" "$data" "$work" "$work/first_run.txt" "$work/first.stderr" "the first copy" "$work/shot.fifo" 120
    snapshot >"$work/before"
    start "$work/second.stderr"
    snapshot >"$work/after"
    # Let the first copy go on: it quits.
    release_game "$work/shot.fifo"
    expect_start "$work/second.stderr" 75 "Pibwren: Pibwren is already running.
Only one copy of the game can use the save folder
$saves/
at a time: switch to the running game,
or close it before starting it again."
    diff "$work/before" "$work/after" >&2 || fail "the second start changed the save folders"
    echo "the second start said the game is running, ended with status 75 and changed nothing"
    ;;
  cloud_file)
    mkdir -p "$saves"
    echo "a file, not a folder" >"$saves/cloud"
    start "$work/stderr"
    expect_start "$work/stderr" 255 "Fatal Error: Could not create the save folder
$saves/cloud/
$saves/cloud: Not a directory."
    [ "$(cat "$saves/cloud")" = "a file, not a folder" ] || fail "the file in the way was changed"
    echo "with cloud a file: status 255 and the folder named"
    ;;
  data_home)
    echo "a file" >"$work/file"
    export XDG_DATA_HOME="$work/file/data"
    before=$(snapshot)
    start "$work/stderr"
    expect_start "$work/stderr" 255 "Fatal Error: Could not create the save folder
$work/file/data/Quorrin/Pibwren/
$work/file: Not a directory."
    [ "$(snapshot)" = "$before" ] || fail "the start wrote to the folders"
    echo "with a data home below a file: status 255 and the folder named"
    ;;
  leftovers)
    profile="$saves/cloud/savedata/profile2"
    mkdir -p "$profile" "$saves/cloud/savedata/global"
    left="$profile/pibwren.sav.new $profile/pibwren_extra.sav.new.online-tmp
          $saves/cloud/savedata/global/global.sav.new $saves/stats.json.online-tmp"
    kept="$profile/notes.new $profile/pibwren.sav.online-tmp $profile/pibwren.sav.new.old $saves/stats.json.damaged"
    for file in $left $kept; do echo "left by a killed save" >"$file"; done
    printf '10 quit\n600 timeout\n' >"$work/quit_run.txt"
    . "$here/run_game.sh"
    run_game "$exe" "$data" "$work" "$work/quit_run.txt" "$work/stderr" "the start after a killed save"
    for file in $left; do [ ! -e "$file" ] || fail "$file was left"; done
    for file in $kept; do [ "$(cat "$file")" = "left by a killed save" ] || fail "$file was changed"; done
    echo "the leftovers of a killed save are gone, the other files kept"
    ;;
  *) echo "usage: $0 second_start|cloud_file|data_home|leftovers PIBWREN DATA_FOLDER WORK_FOLDER" >&2; exit 2 ;;
esac
