#!/usr/bin/env bash
# A stray Return on the erase question keeps the profile: the whole program
# on empty save folders, driven by erase_kept_run.txt beside this file; the
# run must end with status 0 and the save tool's dump must still show the
# first start's profile in the first slot.
#
#   erase_kept.sh PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
exe=$1 savetool=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
. "$here/run_game.sh"
run_game "$exe" "$data" "$work" "$here/erase_kept_run.txt" "$work/stderr" "the run answering the erase question with Return"
"$savetool" dump "$work/data/Quorrin/Pibwren/cloud" "$work/profile" || exit 1
for line in "slot 0" "name .+"; do
  grep -Eqx "$line" "$work/profile" && continue
  cat "$work/profile" >&2
  echo "after Return on the erase question the profile has no line matching: $line" >&2
  exit 1
done
echo "Return on the erase question kept the profile"
