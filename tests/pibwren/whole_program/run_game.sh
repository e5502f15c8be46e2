# Sourced by the whole-program tests: runs the game as a player starts it on
# the save folders below WORK, driven by the frame-keyed input script SCRIPT.
#
#   run_game PIBWREN DATA_FOLDER WORK SCRIPT STDERR_FILE WHAT
#
# Returns when the run ends with status 0; otherwise prints its standard error
# and exits the test: 77 (skipped) when no OpenGL context can be made here,
# else 1 naming WHAT. The game starts through the command in the array
# run_game_wrapper when it is set (a tracer that makes calls fail, say).
. "$(dirname "${BASH_SOURCE[0]}")/waiting.sh"

run_game() {
  local exe=$1 data=$2 work=$3 script=$4 stderr=$5 what=$6
  (
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    export QX_INPUT_SCRIPT="$script"
    # The smallest window the game allows and its lowest visual effects keep
    # the software renderer quick. The option sets the level of the profile
    # the game starts with; a script that makes a profile lowers its level in
    # the options.
    cd "$data" && exec ${run_game_wrapper[@]+"${run_game_wrapper[@]}"} "$exe" --visualeffects 1 --width 800 --height 600
  ) 2>"$stderr"
  local status=$?
  [ "$status" -eq 0 ] && return 0
  cat "$stderr" >&2
  if grep -q "Direct3D" "$stderr"; then
    echo "skipped: no OpenGL context can be made here" >&2
    exit 77
  fi
  echo "$what ended with status $status" >&2
  exit 1
}

# Dumps the saved profile with SAVETOOL into WORK/NAME and exits the test
# unless each pattern matches a whole line of it; WHAT says when.
#
#   expect_profile SAVETOOL WORK NAME WHAT PATTERN...
expect_profile() {
  local savetool=$1 work=$2 name=$3 what=$4 line
  shift 4
  "$savetool" dump "$work/data/Quorrin/Pibwren/cloud" "$work/$name" || exit 1
  for line in "$@"; do
    grep -Eqx "$line" "$work/$name" && continue
    cat "$work/$name" >&2
    echo "$what the profile has no line matching: $line" >&2
    exit 1
  done
}

# Runs the game as run_game does, in the background, until it holds at the
# frame whose screenshot its SCRIPT writes into the pipe FIFO (made here):
# the game has read its saves and waits, writing nothing meanwhile. Sets
# held_game to the background run. Exits the test as run_game does when the
# run ends before that frame, or with 1 when it does not get there in
# SECONDS.
#
#   hold_game PIBWREN DATA_FOLDER WORK SCRIPT STDERR_FILE WHAT FIFO SECONDS
hold_game() {
  local fifo=$7 seconds=$8 magic= status
  mkfifo "$fifo"
  (run_game "$1" "$2" "$3" "$4" "$5" "$6") &
  held_game=$! held_stderr=$5
  exec 3<>"$fifo"
  read_magic "$seconds" "$held_game"
  [ "$magic" = BM ] && return 0
  wait "$held_game"; status=$?
  [ "$status" -eq 0 ] || exit "$status"
  echo "$6 did not reach its screenshot" >&2
  exit 1
}

# Lets the game that hold_game holds go on (its picture is drained and
# dropped); the run must end with status 0 with its whole picture written,
# else the test ends with its status or 1.
#
#   release_game FIFO
release_game() {
  local fifo=$1 status
  exec 4<"$fifo" 3>&-
  cat <&4 >/dev/null
  exec 4<&-
  wait "$held_game"; status=$?
  [ "$status" -eq 0 ] || exit "$status"
  ! grep "no screenshot" "$held_stderr" >&2 || exit 1
}
