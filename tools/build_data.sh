#!/usr/bin/env bash
# Lays out the data folder the program runs from.
#   build_data.sh SOURCE_DIR OUTPUT_DIR BIN_DIR
# BIN_DIR holds the project's tools (resname and the format compilers).
# Every file of SOURCE_DIR is copied as it is, except:
#  - resources.txt and the resource sources it lists, which are stored under
#    their hashed file names;
#  - readable sources of compiled formats (the suffixes in `compiled`), which
#    the blocks at the end compile into their binary files.
set -euo pipefail
src=$1 out=$2 bin=$3
manifest="$src/resources.txt"

# Suffixes of readable sources that a compiler block below turns into a
# game file; they are not copied themselves.
compiled=()
compiled+=(".hive" ".level" ".testlevel")
compiled+=(".scene")
compiled+=(".trigger.xml")
compiled+=(".animset" ".art" ".glyphset")
compiled+=(".sheet")
compiled+=(".sfxbank" ".tune")
compiled+=(".noise")
compiled+=(".solution") # the level solutions the suite plays; the game reads none

is_compiled() {
  local rel=$1 suffix
  for suffix in "${compiled[@]}"; do
    [[ "$rel" == *"$suffix" ]] && return 0
  done
  return 1
}

declare -A is_source=()
entries=()
while read -r type name ns source rest; do
  [[ -z "${type:-}" || "$type" == \#* ]] && continue
  if [[ -z "${source:-}" || -n "${rest:-}" ]]; then
    echo "build_data: $manifest: bad line: $type $name $ns $source $rest" >&2
    exit 1
  fi
  [[ -f "$src/$source" ]] || { echo "build_data: $manifest: missing source $source" >&2; exit 1; }
  is_source["$source"]=1
  entries+=("$type|$name|$ns|$source")
done < "$manifest"

mkdir -p "$out"
# The plain files are copied by one cp, which makes their folders.
copies=()
while read -r rel; do
  [[ "$rel" == "resources.txt" || -n "${is_source[$rel]:-}" ]] && continue
  is_compiled "$rel" && continue
  copies+=("$rel")
done < <(cd "$src" && find . -type f -printf '%P\n')
if ((${#copies[@]})); then
  (cd "$src" && cp -p --parents -- "${copies[@]}" "$out/")
fi

for entry in "${entries[@]}"; do
  IFS='|' read -r type name ns source <<< "$entry"
  target=$("$bin/resname" --type "$type" --path "$name" "$ns")
  mkdir -p "$out/$(dirname "$target")"
  cp -p "$src/$source" "$out/$target"
done

# Compiled formats: each block finds its sources below $src and writes the
# game file at the same relative path with the game's suffix.
# The compilers run side by side, at most QX_DATA_JOBS at a time (by default
# one per processor); each writes files of its own. settle waits for them all
# and stops the build when one failed.
max_jobs=${QX_DATA_JOBS:-$(nproc)}
running=0 failed=0
# spawn CMD [ARGS...]: runs the command in the background once a slot is free.
spawn() {
  if ((running >= max_jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  ((failed == 0)) || settle
  "$@" &
  running=$((running + 1))
}
settle() {
  while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
  done
  if ((failed)); then
    echo "build_data: a data compiler failed" >&2
    exit 1
  fi
}
# (sources() lists the files of SOURCE_DIR ending in a suffix.)
sources() { (cd "$src" && find . -type f -name "*$1" -printf '%P\n' | sort); }
# spawn_batches CMD [ARGS...]: makes the folders of the targets, then runs the
# command on the SOURCE TARGET pairs gathered in `pairs`, which the compilers
# take many at a time: a process starts slowly (most of all a sanitized one),
# so the pairs are dealt out in turn to at most max_jobs processes, one batch
# for every slot. (Targets are full paths: their folders are made by one mkdir.)
spawn_batches() {
  local count=$((${#pairs[@]} / 2)) batches=$max_jobs batch i files
  local -A folders=()
  for ((i = 1; i < ${#pairs[@]}; i += 2)); do folders["${pairs[i]%/*}"]=1; done
  ((count == 0)) || mkdir -p -- "${!folders[@]}"
  ((batches <= count)) || batches=$count
  for ((batch = 0; batch < batches; batch++)); do
    files=()
    for ((i = batch; i < count; i += batches)); do
      files+=("${pairs[@]:2*i:2}")
    done
    spawn "$@" "${files[@]}"
  done
}
# compile_each SUFFIX GAME_SUFFIX TOOL [ARGS...]: every NAME.SUFFIX becomes
# NAME.GAME_SUFFIX, written by "$bin/TOOL" ARGS... SOURCE TARGET [SOURCE TARGET ...].
compile_each() {
  local suffix=$1 game=$2 tool=$3 rel
  shift 3
  pairs=()
  for rel in $(sources "$suffix"); do
    pairs+=("$src/$rel" "$out/${rel%"$suffix"}$game")
  done
  spawn_batches "$bin/$tool" "$@"
}

# Configuration hives: NAME.hive (hivetool text) -> NAME.bcfg.
compile_each .hive .bcfg hivetool compile

# Levels: every source must pass the level checker first (one line per bad
# file, naming it and the cell); then NAME.level -> NAME.piblevel, compressed; test levels
# (NAME.testlevel) are stored as they are, as the game reads them.
if ! "$bin/levelcheck" --count-warnings "$src"; then
  echo "build_data: level sources failed the level checker" >&2
  exit 1
fi
compile_each .level .piblevel leveltool compile
compile_each .testlevel .piblevel leveltool compile --stored

# 3D scenes: every description writes its nodes, materials and fog list
# below its namespace folder.
for rel in $(sources .scene); do
  spawn "$bin/esotool" build "$src/$rel" "$out"
done

# Particle triggers: NAME.trigger.xml (the XML form) -> NAME.trigger.
compile_each .trigger.xml .trigger triggertool compile

# Animation sets: NAME.animset (animtool text) -> NAME.anim.
compile_each .animset .anim animtool compile

# Art: NAME.art (shapes per sheet cell) -> NAME.png, drawn by artgen. Art
# whose texts are marked with languages ("text:de ...") is drawn once per
# language, into lang/CODE/NAME.png, where the game looks for the player's
# language; the unmarked copy (left by an older build) would hide those and
# goes. One grep finds the marks of every description.
declare -A art_languages=()
while IFS=: read -r rel _ code; do
  [[ " ${art_languages[$rel]:-} " == *" ${code:0:2} "* ]] || art_languages["$rel"]+=" ${code:0:2}"
done < <(cd "$src" && grep -roE --include='*.art' '^[[:space:]]*text:[a-z]{2}[[:space:]]' . | sed 's|^\./||')
pairs=()
for rel in $(sources .art); do
  if [[ -z "${art_languages[$rel]:-}" ]]; then
    pairs+=("$src/$rel" "$out/${rel%.art}.png")
  else
    rm -f "$out/${rel%.art}.png"
  fi
done
spawn_batches "$bin/artgen"
for code in $(printf '%s\n' ${art_languages[@]} | sort -u); do
  pairs=()
  for rel in $(sources .art); do
    [[ " ${art_languages[$rel]:-} " == *" $code "* ]] || continue
    pairs+=("$src/$rel" "$out/lang/$code/${rel%.art}.png")
  done
  spawn_batches "$bin/artgen" --language "$code"
done

# Glyph sets: NAME.glyphset (font, size, depth and character ranges) ->
# NAME.glyph, rasterised by glyphtool from the installed DejaVu fonts.
fontdir=/usr/share/fonts/truetype/dejavu
# utf8 CODE: sets `bytes` to the character's UTF-8 bytes as printf escapes
# (no subshell: a set lists hundreds of characters).
utf8() {
  local c=$1
  if ((c < 0x80)); then printf -v bytes '\\x%02x' "$c"
  elif ((c < 0x800)); then printf -v bytes '\\x%02x\\x%02x' $((0xC0 | c >> 6)) $((0x80 | (c & 0x3F)))
  else printf -v bytes '\\x%02x\\x%02x\\x%02x' $((0xE0 | c >> 12)) $((0x80 | ((c >> 6) & 0x3F))) $((0x80 | (c & 0x3F)))
  fi
}
# glyphset REL: builds one set (in the background).
glyphset() {
  local rel=$1 font="" size="" depth=8 ranges="" key value chars range first last c bytes
  while read -r key value; do
    case "$key" in
      font) font=$value ;; size) size=$value ;; depth) depth=$value ;; chars) ranges=$value ;;
      ""|\#*) ;;
      *) echo "build_data: $rel: unknown key $key" >&2; exit 1 ;;
    esac
  done < "$src/$rel"
  chars=$(mktemp)
  for range in $ranges; do
    first=$((${range%-*})) last=$((${range#*-}))
    for ((c = first; c <= last; c++)); do utf8 "$c"; printf '%b' "$bytes"; done
  done > "$chars"
  mkdir -p "$out/$(dirname "$rel")"
  "$bin/glyphtool" build --font "$fontdir/$font" --size "$size" --depth "$depth" \
    --chars-file "$chars" "$out/${rel%.glyphset}.glyph" || { rm -f "$chars"; exit 1; }
  rm -f "$chars"
}
for rel in $(sources .glyphset); do
  spawn glyphset "$rel"
done

# Localisation sheets: NAME.sheet (sheettool table) -> NAME.loc.
compile_each .sheet .loc sheettool compile

# Sounds (sfxgen): NAME.sfxbank -> NAME.xsb and NAME.xwb with the waves in
# NAME/; NAME.tune -> NAME.ogg, and below music/ also the looping playlist
# NAME.qxim.
for rel in $(sources .sfxbank); do
  mkdir -p "$out/$(dirname "$rel")"
  spawn "$bin/sfxgen" bank "$src/$rel" "$out/$(dirname "$rel")"
done
for rel in $(sources .tune); do
  dir=$(dirname "$rel")
  mkdir -p "$out/$dir"
  playlist=()
  [[ "$(basename "$dir")" == music ]] && playlist=(--playlist "$out/${rel%.tune}.qxim" "$dir/")
  spawn "$bin/sfxgen" tune "$src/$rel" "$out/${rel%.tune}.ogg" "${playlist[@]}"
done

# The copies below start from compiled files.
settle

# Pib's sets for the sucker, the freeze guns and the goggles of world 4 play
# his basic animations until they get art of their own.
pib="$out/animdata/sprites/pibwren"
for set in sucker freeze basic_goggles freeze_goggles; do
  cp "$pib/pibwren_basic.anim" "$pib/pibwren_$set.anim"
done

# Level buttons: one image per tab below the forest's folder serves every
# world; the menu loads WORLD/TAB/NUMBER.png and WORLD/unused_slot.png.
buttons="$out/textures/menu/forestfalls/levelbuttons"
if [[ -f "$buttons/normal.png" ]]; then
  for world in forestfalls creepycastle slimysewer bubblebarrage testlab; do
    for tab in normal hard bonus; do
      mkdir -p "$buttons/$world/$tab"
      tee "$buttons/$world/$tab/"{1..12}.png < "$buttons/$tab.png" > /dev/null
    done
    cp "$buttons/unused_slot.png" "$buttons/$world/unused_slot.png"
  done
  rm -f "$buttons"/{normal,hard,bonus,unused_slot}.png
fi

# Noise textures: NAME.noise lists volumes (resources in the folder's
# namespace) and images (files beside it), made by noisegen.
for rel in $(sources .noise); do
  dir=$(dirname "$rel")
  while read -r kind name size seed style rest; do
    [[ -z "${kind:-}" || "$kind" == \#* ]] && continue
    if [[ -z "${style:-}" || -n "${rest:-}" ]]; then
      echo "build_data: $rel: bad line: $kind $name $size $seed $style $rest" >&2; exit 1
    fi
    case "$kind" in
      volume) target="$out/$("$bin/resname" --type etx --path "$name" "${dir//\//.}")" ;;
      image) target="$out/$dir/$name" ;;
      *) echo "build_data: $rel: unknown kind $kind" >&2; exit 1 ;;
    esac
    mkdir -p "$(dirname "$target")"
    spawn "$bin/noisegen" "$kind" "$target" "$size" "$seed" "$style"
  done < "$src/$rel"
done
settle
