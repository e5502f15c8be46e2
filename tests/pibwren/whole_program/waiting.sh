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
