#!/usr/bin/env bash
# The layer check: reads every .cpp and .h file under SRC (an engine source tree laid out like
# src/) and reports, one "file:line: reason" a line,
#   - an include of a header from a higher layer, or from a folder of the same row;
#   - a folder the layer table below does not know (a new folder must take its place in it);
#   - outside host/, an angle-bracket include of anything but a C++ or ISO C standard header, a
#     compiler intrinsics header or an allowed decoder library: only the host layer talks to the
#     desktop and the operating system (SDL, ImGui, FreeType, fontconfig, FFmpeg, X11, POSIX).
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

# Outside host/ a file may include, with angle brackets, only these: the C++ standard library,
# the ISO C headers in both forms, the compiler's vector intrinsics, and the picture, compression
# and Ogg/Vorbis libraries the decoders use. Everything else (SDL, ImGui, FreeType, fontconfig,
# FFmpeg, X11, every POSIX header) belongs to the host layer. An allow-list, so a header nobody
# thought of is refused too.
cxx='algorithm|any|array|atomic|barrier|bit|bitset|charconv|chrono|codecvt|compare|complex|concepts|condition_variable|coroutine|deque|exception|execution|expected|filesystem|format|forward_list|fstream|functional|future|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|latch|limits|list|locale|map|memory|memory_resource|mutex|new|numbers|numeric|optional|ostream|queue|random|ranges|ratio|regex|scoped_allocator|semaphore|set|shared_mutex|source_location|span|sstream|stack|stdexcept|stop_token|streambuf|string|string_view|syncstream|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map|unordered_set|utility|valarray|variant|vector|version'
iso_c='assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign|stdarg|stdatomic|stdbool|stddef|stdint|stdio|stdlib|stdnoreturn|string|tgmath|threads|time|uchar|wchar|wctype'
allowed="^(($cxx)|c($iso_c)|($iso_c)\\.h|[a-z]*intrin\\.h|png\\.h|pngconf\\.h|zlib\\.h|jpeglib\\.h|jerror\\.h|ogg/[a-z_]+\\.h|vorbis/[a-z_]+\\.h)\$"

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
    target=${header%%/*}
    if [ "$kind" = '<' ]; then
      # An engine header in angle brackets is still an engine header: the layer rule applies.
      if [[ $header != */* ]] || { [ -z "${row[$target]+set}" ] && [ "$target" != fixtures ]; }; then
        if [ "$folder" != host ] && ! [[ $header =~ $allowed ]]; then
          report "$rel:$n: <$header> outside host/: only the host layer talks to the desktop and the system"
        fi
        continue
      fi
      q="<$header>"
    else
      [[ $header == */* ]] || continue  # a header beside the file
      q="\"$header\""
    fi
    [ "$target" = "$folder" ] && continue
    if [ "$target" = fixtures ]; then
      report "$rel:$n: $q is tool code: the engine never includes tools/fixtures/"
      continue
    fi
    if [ -z "${row[$target]+set}" ]; then
      [ -d "$root/$target" ] || continue  # not an engine folder (a library's own header)
      report "$rel:$n: $q: folder '$target' has no place in the layer table"
      continue
    fi
    if [ "${row[$target]}" -ge "$own" ]; then
      if [ "${row[$target]}" -eq "$own" ]; then how="the same layer"; else how="a higher layer"; fi
      report "$rel:$n: $q is from $how: ${folder:-the program}${folder:+/} may not include $target/"
    fi
  done < "$file"
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

exit $found
