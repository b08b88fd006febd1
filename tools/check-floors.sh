#!/usr/bin/env bash
# Holds the floors of the source tree (docs/architecture.md, "Floors"):
#   tools/check-floors.sh [<source dir>]
# Reads the `#include "folder/..."` lines (and `<folder/...>`) of every
# product folder, and the custom widgets' `<header>` of every form whose
# generated `ui_<form>.h` a product file includes, and names each file whose folder includes a folder above
# its own floor or beside it on the same floor, so no two folders can include
# each other.  Every folder the top-level CMakeLists.txt builds must have a
# floor, and no include reaches out of its folder by "../".  Qt's concurrent
# module is used nowhere (no QtConcurrent include or call in the sources,
# tests, benchmarks and tools; no Qt5::Concurrent in CMake): pool work goes
# through PoolTask.  No program folder takes a Qt lock (QMutex,
# QReadWriteLock, QWaitCondition, QSemaphore and their lockers): the
# program's locks are the standard library's.  Needs no build; exits 1 with
# one line per fault.
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || { echo "check-floors: no source tree at $root" >&2; exit 2; }

# Bottom to top.  A folder may include its own files and those of the
# floors below; folders that share a floor do not include each other.
floors=(
  "base json proto resources"
  "common"
  "editor"
  "projects"
  "device"
  "capture commands online"
  "shell"
)
declare -A floorOf=()
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do floorOf[$folder]=$i; done
done

faults=0
fault() { echo "check-floors: $*"; faults=$((faults + 1)); }

sourceFiles() {  # sourceFiles <folder>...: the C and C++ files below them
  find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) 2>/dev/null | LC_ALL=C sort
}

# Every folder the build adds to the program has a floor.
built=$(sed -n 's/^foreach(dir \([^)]*\)).*/\1/p' CMakeLists.txt 2>/dev/null | head -1)
[ -n "$built" ] || fault "CMakeLists.txt: no 'foreach(dir ...)' list of the program's folders found"
for folder in $built; do
  [ -n "${floorOf[$folder]+x}" ] || fault "CMakeLists.txt: the folder $folder has no floor in tools/check-floors.sh"
done

products=()
for folder in "${!floorOf[@]}"; do [ -d "$folder" ] && products+=("$folder"); done
floorList=""
for folder in "${!floorOf[@]}"; do floorList+="$folder=${floorOf[$folder]} "; done
# The includes of the product files, one "file:line:#include ..." a line.
# A form's generated header ("ui_<form>.h") includes the header of every
# custom widget the form names (<header> in <form>.ui), so a file that
# includes it includes those too: they are added as
# "file:line:#include "header" <form file>".
includeLines() {
  local files hits forms
  files=$(sourceFiles "${products[@]}")
  [ -n "$files" ] || return 0
  hits=$(tr '\n' '\0' <<<"$files" |
           xargs -0 -r grep -nH '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' /dev/null)
  printf '%s\n' "$hits"
  forms=$(find . -path ./build -prune -o -path './build-*' -prune -o -type f -name '*.ui' -print 2>/dev/null |
            sed 's|^\./||' | LC_ALL=C sort)
  [ -n "$forms" ] || return 0
  local -A formsNamed=()
  while IFS= read -r form; do formsNamed[${form##*/}]+="$form"$'\n'; done <<<"$forms"
  grep -E 'include[[:space:]]*[<"]([^>"]*/)?ui_[^/>"]+\.h[>"]' <<<"$hits" |
    while IFS= read -r hit; do
      local rest=${hit#*:#} form
      [[ $rest =~ ui_([^/\>\"]+)\.h[\>\"] ]] || continue
      while IFS= read -r form; do
        [ -n "$form" ] || continue
        sed -n 's/^[[:space:]]*<header[^>]*>[[:space:]]*\([^<[:space:]]*\)[[:space:]]*<\/header>.*/\1/p' "$form" |
          while IFS= read -r header; do
            printf '%s:#include "%s" %s\n' "${hit%%:#*}" "$header" "$form"
          done
      done <<<"${formsNamed[${BASH_REMATCH[1]}.ui]-}"
    done
}

if [ ${#products[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    fault "$hit"
  done < <(includeLines |
             awk -v floors="$floorList" '
               BEGIN { n = split(floors, pairs, " "); for (i = 1; i <= n; i++) { split(pairs[i], p, "="); floor[p[1]] = p[2] } }
               {
                 # file:line:#include "path" (or <path>), and after it the form that names it
                 file = $0; sub(/:.*/, "", file)
                 rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
                 include = rest; sub(/^[^"<]*["<]/, "", include); sub(/[">].*/, "", include)
                 form = rest; sub(/^[^"<]*["<][^">]*[">][[:space:]]*/, "", form)
                 via = (form ~ /\.ui$/) ? sprintf(" through the form %s", form) : ""
                 own = file; sub(/\/.*/, "", own)
                 if (include ~ /^\.\.\// || include ~ /\/\.\.\//) {
                   printf "%s:%s: includes \"%s\"%s, which reaches out of %s/ by a relative path\n", file, line, include, via, own; next
                 }
                 if (include !~ /\//) next
                 target = include; sub(/\/.*/, "", target)
                 if (target == own) next
                 if (target == "tests" || target == "bench" || target == "tools") {
                   printf "%s:%s: includes \"%s\"%s: the program does not build on %s/\n", file, line, include, via, target; next
                 }
                 if (!(target in floor)) next  # a generated path (proto/ schema folders)
                 if (floor[target] + 0 > floor[own] + 0)
                   printf "%s:%s: includes \"%s\"%s: %s/ lies above %s/\n", file, line, include, via, target, own
                 else if (floor[target] + 0 == floor[own] + 0)
                   printf "%s:%s: includes \"%s\"%s: %s/ and %s/ share a floor and do not include each other\n", file, line, include, via, target, own
               }')
fi

# Qt's concurrent module, anywhere in the tree the build reads.
everything=("${products[@]}")
for folder in tests bench tools; do [ -d "$folder" ] && everything+=("$folder"); done
if [ ${#everything[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    fault "$hit: uses Qt's concurrent module (pool work goes through PoolTask, base/pooltask.h)"
  done < <(sourceFiles "${everything[@]}" | tr '\n' '\0' |
             xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]QtConcurrent|QtConcurrent::' /dev/null |
             cut -d: -f1,2)
fi
# Qt's own locks, in the program's folders: their waits are ordered inside
# Qt, out of the thread checker's sight; the program's locks are the
# standard library's.
if [ ${#products[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    fault "$hit: takes a Qt lock (the program's locks are std::mutex and std::condition_variable)"
  done < <(sourceFiles "${products[@]}" | tr '\n' '\0' |
             xargs -0 -r awk '
               # Comments may name them; code may not.
               { code = $0; sub(/\/\/.*/, "", code) }
               code ~ /^[[:space:]]*\*/ { next }
               code ~ /#[[:space:]]*include[[:space:]]*[<"](QMutex|QMutexLocker|QRecursiveMutex|QReadWriteLock|QReadLocker|QWriteLocker|QWaitCondition|QSemaphore)[>"]/ ||
               code ~ /(^|[^A-Za-z0-9_])(QMutex|QMutexLocker|QRecursiveMutex|QReadWriteLock|QReadLocker|QWriteLocker|QWaitCondition|QSemaphore|QSemaphoreReleaser)([^A-Za-z0-9_]|$)/ {
                 print FILENAME ":" FNR
               }' |
             cut -d: -f1,2)
fi
cmakeFiles=()
[ -f CMakeLists.txt ] && cmakeFiles+=(CMakeLists.txt)
if [ ${#everything[@]} -gt 0 ]; then
  while IFS= read -r file; do cmakeFiles+=("$file"); done \
    < <(find "${everything[@]}" -type f \( -name CMakeLists.txt -o -name '*.cmake' \) 2>/dev/null | LC_ALL=C sort)
fi
# Comments may name the module; code may not.
if [ ${#cmakeFiles[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    fault "$hit: links Qt's concurrent module (pool work goes through PoolTask, base/pooltask.h)"
  done < <(awk '{ code = $0; sub(/#.*/, "", code) }
                code ~ /(^|[^A-Za-z0-9_])Concurrent([^A-Za-z0-9_]|$)/ { print FILENAME ":" FNR }' "${cmakeFiles[@]}")
fi

if [ "$faults" -gt 0 ]; then
  echo "check-floors: $faults fault(s); the floors are drawn in docs/architecture.md" >&2
  exit 1
fi
echo "check-floors: every include keeps to the floors, Qt's concurrent module is not used, and no Qt lock is taken"
