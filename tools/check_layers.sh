#!/usr/bin/env bash
# The layer check: reads every .cpp and .h file under SRC (an engine source tree laid out like
# src/) and reports, one "file:line: reason" a line,
#   - an include of a header from a higher layer, or from a folder of the same row;
#   - a folder the layer table below does not know (a new folder must take its place in it);
#   - outside host/, an include of an SDL, ImGui, FreeType, fontconfig, FFmpeg, X11 or POSIX
#     header: only the host layer talks to the desktop and the operating system.
# Exits 1 when it reported anything. Usage: check_layers.sh SRC
# The layers are docs/architecture.md's picture; the build's link dependencies follow them.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: check_layers.sh SRC" >&2
  exit 2
fi
root=${1%/}

# Row of each engine folder, lowest first. A file may include its own folder and the folders
# of lower rows only. Text draws onto pages, so it sits above graphics. Files directly in SRC (main.cpp) sit above every folder.
declare -A row=(
  [host]=0
  [resources]=1
  [platform]=2
  [vm]=3
  [graphics]=4 [sound]=4
  [text]=5
  [save]=6 [mahjong]=6
  [app]=7
)
top_row=8

# Headers only host/ may include: the desktop libraries and the POSIX interfaces. The C and C++
# standard headers, and the picture libraries the readers in graphics/ use, are allowed.
forbidden='^(SDL[^/]*|SDL2/.*|imgui[^/]*|ft2build\.h|freetype/.*|fontconfig/.*|libav[a-z]*/.*|libsw[a-z]*/.*|X11/.*|GL/.*|unistd\.h|sys/.*|pthread\.h|dirent\.h|fcntl\.h|spawn\.h|poll\.h|dlfcn\.h|termios\.h|sched\.h|semaphore\.h|iconv\.h|glob\.h|fnmatch\.h|pwd\.h|grp\.h|netdb\.h|netinet/.*|arpa/.*|libgen\.h|strings\.h|wordexp\.h|syslog\.h|langinfo\.h|utime\.h|mqueue\.h|aio\.h)$'

found=0
report() {
  echo "$1"
  found=1
}

while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  if [[ $rel == */* ]]; then
    folder=${rel%%/*}
    if [ -z "${row[$folder]+set}" ]; then
      report "$rel:1: folder '$folder' has no place in the layer table of tools/check_layers.sh"
      continue
    fi
    own=${row[$folder]}
  else
    folder=""
    own=$top_row
  fi
  n=0
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    if [ "$kind" = '<' ]; then
      if [ "$folder" != host ] && [[ $header =~ $forbidden ]]; then
        report "$rel:$n: <$header> outside host/: only the host layer talks to the desktop and the system"
      fi
      continue
    fi
    [[ $header == */* ]] || continue  # a header beside the file
    target=${header%%/*}
    [ "$target" = "$folder" ] && continue
    if [ "$target" = fixtures ]; then
      report "$rel:$n: \"$header\" is tool code: the engine never includes tools/fixtures/"
      continue
    fi
    if [ -z "${row[$target]+set}" ]; then
      [ -d "$root/$target" ] || continue  # not an engine folder (a library's own header)
      report "$rel:$n: \"$header\": folder '$target' has no place in the layer table"
      continue
    fi
    if [ "${row[$target]}" -ge "$own" ]; then
      if [ "${row[$target]}" -eq "$own" ]; then how="the same layer"; else how="a higher layer"; fi
      report "$rel:$n: \"$header\" is from $how: ${folder:-the program}${folder:+/} may not include $target/"
    fi
  done < "$file"
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

exit $found
