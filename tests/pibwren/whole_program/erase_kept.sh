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
expect_profile "$savetool" "$work" profile "after Return on the erase question" "slot 0" "name .+"
echo "Return on the erase question kept the profile"
