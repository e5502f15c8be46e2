#!/usr/bin/env bash
# Lays out the data folder the program runs from.
#   build_data.sh SOURCE_DIR OUTPUT_DIR RESNAME
# Every file of SOURCE_DIR is copied as it is, except resources.txt and the
# resource sources it lists, which are stored under their hashed file names.
set -euo pipefail
src=$1 out=$2 resname=$3
manifest="$src/resources.txt"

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
(cd "$src" && find . -type f -printf '%P\n') | while read -r rel; do
  [[ "$rel" == "resources.txt" || -n "${is_source[$rel]:-}" ]] && continue
  mkdir -p "$out/$(dirname "$rel")"
  cp -p "$src/$rel" "$out/$rel"
done

for entry in "${entries[@]}"; do
  IFS='|' read -r type name ns source <<< "$entry"
  target=$("$resname" --type "$type" --path "$name" "$ns")
  mkdir -p "$out/$(dirname "$target")"
  cp -p "$src/$source" "$out/$target"
done
