#!/usr/bin/env bash
# Writes the scenery file (NAME_shoebox.xml) beside every level source below
# DATA/maps, and the test levels' sceneries, from its world's pictures:
#   tools/scenery/scenery.sh [DATA_DIR]     (default: data)
# Run it again when a level is added or changes its height.
#
# The game places scenery around the level's middle at 4/3 scenery pixels a
# unit, behind the level (z < 0, moving slower) and in front of it (z > 0),
# and keeps the view of a level smaller than the window at its top left. So
# that no view of any level shows the window's clear colour, at any window
# size up to 16:9 and any level size the format allows (255 x 255 cells):
# - the background is a sky plane and a ground plane, each the plain colour
#   at the top or bottom of the world's backdrop (every corner reads that
#   texel), 12288 units wide, and between them the backdrop itself, repeated
#   sideways over the same width;
# - the foreground strip lies on the level's bottom edge (so its place
#   depends on the level's height), over the bottom 18 pixels of its last
#   row, and a plain plane of the strip's colour goes on below it.
# The test levels' size is not known here: their scenery has the background only.
set -euo pipefail
data=${1:-data}

WIDTH=12288           # units; 16384 scenery pixels
HILLS_U=7.68          # the backdrop repeats every 1600 units
STRIP_U=32            # the strip repeats every 512 scenery pixels, one per texel
# Texture coordinates of plain colours: the backdrop's top-left sky, its
# bottom ground band and the strip's solid lower half.
SKY="0.02 0.02" GROUND="0.02 0.98" SOIL="0.02 0.9"

# A plane whose four corners read one texel: a plain colour.
plain() { # texture x y z width height u v
  local uv="" corner
  for corner in top_left top_right bottom_right bottom_left; do
    uv+=" texture_${corner}_u=\"$7\" texture_${corner}_v=\"$8\""
  done
  printf '    <plane texture="%s" x="%s" y="%s" z="%s" width="%s" height="%s"\n           %s/>\n' \
    "$1" "$2" "$3" "$4" "$5" "$6" "${uv# }"
}

background() { # picture folder, ambient effect's name
  # The backdrop spans y -440..360; its ground band starts near 300.
  plain "scenery/$1/back.png" 0 0 -320 $WIDTH $WIDTH $SKY
  printf '    <plane texture="scenery/%s/back.png" x="0" y="-40" z="-300" width="%s" height="800"\n' "$1" $WIDTH
  printf '           texture_top_right_u="%s" texture_bottom_right_u="%s" texture_anim_u="3"/>\n' $HILLS_U $HILLS_U
  plain "scenery/$1/back.png" 0 3340 -300 $WIDTH 6000 $GROUND
  printf '    <particle effect_file="scenery/%s_ambient.trigger" x="0" y="-40" z="-20"/>\n' "$2"
}

foreground() { # picture folder, level height in cells
  # In scenery pixels from the level's middle: the strip is 48 high, its
  # solid lower half starting 18 above the bottom edge; the plain plane
  # starts 2 above the strip's end.
  local half=$(( $2 * 16 ))
  local strip fill
  strip=$(awk -v h=$half 'BEGIN { printf "%.2f", (h - 18) * 0.75 }')
  fill=$(awk -v h=$half 'BEGIN { printf "%.2f", (h + 4 + 4000) * 0.75 }')
  printf '    <plane texture="scenery/%s/front.png" x="0" y="%s" z="30" width="%s" height="36"\n' "$1" "$strip" $WIDTH
  printf '           texture_top_right_u="%s" texture_bottom_right_u="%s" offset_anim_x_move="6" offset_anim_x_duration="8"/>\n' \
    $STRIP_U $STRIP_U
  plain "scenery/$1/front.png" 0 "$fill" 30 $WIDTH 6000 $SOIL
}

# The picture folder of a world folder (ForestFalls_snow) or cut-scene (enter_testlab).
pictures() {
  local name=${1,,}
  name=${name#enter_}
  case "$name" in
    forestfalls|forestfalls_snow|creepycastle|slimysewer|bubblebarrage|testlab) echo "$name" ;;
    *) return 1 ;;
  esac
}

header() { # what
  printf '<?xml version="1.0"?>\n<!-- %s, written by tools/scenery/scenery.sh: change the script, not this file. -->\n<shoebox>\n' "$1"
}

count=0
while IFS= read -r -d '' level; do
  dir=$(dirname "$level") name=$(basename "$level" .level)
  if [[ $(basename "$dir") == cutscenes ]]; then folder=$(pictures "$name") || continue
  else folder=$(pictures "$(basename "$dir")") || continue; fi
  height=$(awk '$1 == "size" { print $3; exit }' "$level")
  [[ -n "$height" ]] || { echo "$level: no size" >&2; exit 1; }
  {
    header "The scenery of a level $height cells high"
    printf '  <background>\n'; background "$folder" "$folder"; printf '  </background>\n'
    printf '  <foreground>\n'; foreground "$folder" "$height"; printf '  </foreground>\n'
    printf '</shoebox>\n'
  } > "$dir/${name}_shoebox.xml"
  count=$((count + 1))
done < <(find "$data/maps" -name '*.level' -print0 | sort -z)

for world in ForestFalls CreepyCastle SlimySewer BubbleBarrage TestLab forestfalls; do
  folder=$(pictures "$world")
  {
    header "The scenery of test levels"
    printf '  <background>\n'; background "$folder" "$folder"; printf '  </background>\n'
    printf '</shoebox>\n'
  } > "$data/maps/testlevel/${world}_shoebox.xml"
done
echo "$count level sceneries written"
