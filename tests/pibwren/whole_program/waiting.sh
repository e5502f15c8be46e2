# Sourced by the whole-program tests that watch a started game ($game, its
# process id).

# How many seconds a process may take to end once told to: a sanitized one
# checks its heap for leaks as it exits, which on two busy cores takes many
# seconds. A process that hangs still shows.
process_end=30

# Waits up to $1 seconds until the command given after it succeeds.
wait_until() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

game_ended() { ! kill -0 "$game" 2>/dev/null; }

# Ends a game that did not get where it should: first, where gdb is at hand,
# the stacks of the threads of the game and of the processes it started (a
# crash box, a box's own process) go to standard error, to tell a hang from
# a slow start. The game leads a session of its own.
stop_stuck_game() {
  local stat pid fields
  if command -v gdb >/dev/null && ! game_ended; then
    for stat in /proc/[0-9]*/stat; do
      { read -r -a fields <"$stat"; } 2>/dev/null || continue
      [ "${fields[5]}" = "$game" ] && [ "${fields[2]}" != Z ] || continue
      pid=${fields[0]}
      echo "the threads of process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)) when it was stopped:" >&2
      timeout 60 gdb -batch -nx -p "$pid" -ex "thread apply all bt 30" </dev/null 2>&1 | grep -E '^(Thread|#)' >&2
    done
  fi
  kill -KILL "$game"
}
