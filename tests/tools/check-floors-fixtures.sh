#!/usr/bin/env bash
# tools/check-floors.sh on small trees, one row per way a tree can break the
# floors: each bad tree must fail and name the file and include (or the
# CMake line) at fault; the good tree must pass.
#   check-floors-fixtures.sh <source dir>
set -uo pipefail
check=$1/tools/check-floors.sh
fail() { echo "check-floors-fixtures: $*" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-floors.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# A tree that keeps the floors: each folder includes its own files and
# those of folders below it.
good() {
  local tree=$1
  rm -rf "$tree" && mkdir -p "$tree"
  for folder in base common editor projects device commands capture online shell tests tools; do
    mkdir -p "$tree/$folder"
  done
  cat >"$tree/CMakeLists.txt" <<'EOF'
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Widgets)
# Not Qt5::Concurrent: pool work goes through PoolTask.
foreach(dir base common editor projects device capture commands online shell)
  add_subdirectory(${dir})
endforeach()
EOF
  printf '#pragma once\n#include <sys/stat.h>\n#include "base/regularfile.h"\n' >"$tree/base/pooltask.h"
  printf '#include "common/seams.h"\n#include "base/pooltask.h"\n' >"$tree/common/logfile.cpp"
  printf '#include "editor/textfile.h"\n#include "common/seams.h"\n#include "ui_searchdialog.h"\n' >"$tree/editor/textfile.cpp"
  printf '#include "projects/manageproject.h"\n#include "editor/textfile.h"\n' >"$tree/projects/manageproject.cpp"
  printf '#include "device/managesocket.h"\n#include "projects/manageproject.h"\n#include "VornHelper/VornScriptIDE.pb.h"\n' >"$tree/device/managesocket.cpp"
  printf '#include "commands/mycommand.h"\n#include "device/managesocket.h"\n#include "editor/sqlitetool.h"\n' >"$tree/commands/mycommand.cpp"
  printf '#include <common/seams.h>\n#include "device/runscriptaction.h"\n' >"$tree/capture/pictureedit.cpp"
  printf '#include "device/managedebuginfo.h"\n' >"$tree/online/checkupdateversion.cpp"
  printf '#include "commands/mycommand.h"\n#include "capture/pictureedit.h"\n#include "online/feedback.h"\n' >"$tree/shell/mymainwindow.cpp"
  # Tests and tools may build on any folder.
  printf '#include "shell/mymainwindow.h"\n#include "tests/common/testmain.h"\n' >"$tree/tests/tst_window.cpp"
  printf 'add_executable(tool main.cpp)\n' >"$tree/tools/CMakeLists.txt"
}

rows=0
row() {  # row <name> <expected: pass|fail> <text the output must hold> <change to the good tree>
  local name=$1 expected=$2 wanted=$3 change=$4
  local tree=$dir/tree
  good "$tree"
  (cd "$tree" && eval "$change") || fail "$name: the fixture could not be made"
  local output status
  output=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] || fail "$name: the check failed on a tree that keeps the floors:"$'\n'"$output"
  else
    [ "$status" -eq 1 ] || fail "$name: the check gave $status, not 1:"$'\n'"$output"
  fi
  grep -qF -- "$wanted" <<<"$output" || fail "$name: the output does not say \"$wanted\":"$'\n'"$output"
  rows=$((rows + 1))
}

row "the floors kept" pass "every include keeps to the floors" ":"
row "an include of the window's folder" fail \
  'editor/find.cpp:2: includes "shell/mymainwindow.h": shell/ lies above editor/' \
  'printf "#include \"editor/find.h\"\n#include \"shell/mymainwindow.h\"\n" >editor/find.cpp'
row "a folder including one above it" fail \
  'common/settingsstore.h:1: includes "editor/managelexer.h": editor/ lies above common/' \
  'printf "#include \"editor/managelexer.h\"\n" >common/settingsstore.h'
row "two folders including each other" fail \
  'editor/lualexer.cpp:1: includes "commands/calltiplist.h": commands/ lies above editor/' \
  'printf "#include \"commands/calltiplist.h\"\n" >editor/lualexer.cpp'
row "two folders of one floor" fail \
  'online/feedback.cpp:3: includes "capture/pictureedit.h": capture/ and online/ share a floor' \
  'printf "\n\n#include \"capture/pictureedit.h\"\n" >online/feedback.cpp'
row "an include in angle brackets" fail \
  'base/folderwalk.cpp:1: includes "common/seams.h": common/ lies above base/' \
  'printf "#  include <common/seams.h>\n" >base/folderwalk.cpp'
row "a relative include" fail \
  'device/link.cpp:1: includes "../shell/seams.h", which reaches out of device/' \
  'printf "#include \"../shell/seams.h\"\n" >device/link.cpp'
row "the program including a test" fail \
  'projects/ziptools.cpp:1: includes "tests/common/fulldisk.h": the program does not build on tests/' \
  'printf "#include \"tests/common/fulldisk.h\"\n" >projects/ziptools.cpp'
form() {  # form <file> <header>...: a form whose custom widgets live in these headers
  local file=$1; shift
  mkdir -p "$(dirname "$file")"
  { printf '<ui version="4.0">\n <customwidgets>\n'
    for header in "$@"; do printf '  <customwidget>\n   <class>W</class>\n   <header>%s</header>\n  </customwidget>\n' "$header"; done
    printf ' </customwidgets>\n</ui>\n'; } >"$file"
}
row "a form's widgets from its own floor and below" pass "every include keeps to the floors" \
  'form resources/forms/searchdialog.ui editor/mycombobox.h common/docktitlebar.h'
row "a form's widget from a floor above" fail \
  'editor/textfile.cpp:3: includes "shell/mywindowtitle.h" through the form resources/forms/searchdialog.ui: shell/ lies above editor/' \
  'form resources/forms/searchdialog.ui editor/mycombobox.h shell/mywindowtitle.h'
row "a form's widget of a folder on the same floor" fail \
  'capture/pictureedit.cpp:3: includes "online/feedback.h" through the form resources/forms/pictureedit.ui: online/ and capture/ share a floor' \
  'printf "#include \"ui_pictureedit.h\"\n" >>capture/pictureedit.cpp && form resources/forms/pictureedit.ui online/feedback.h'
row "a folder without a floor" fail \
  'CMakeLists.txt: the folder plugins has no floor' \
  'sed -i "s/online shell)/online plugins shell)/" CMakeLists.txt && mkdir plugins && printf "#include \"shell/mymainwindow.h\"\n" >plugins/p.cpp'
row "a QtConcurrent include in a test" fail \
  "tests/tst_run.cpp:2: uses Qt's concurrent module" \
  'printf "#include <QtTest>\n#include <QtConcurrent/QtConcurrentRun>\n" >tests/tst_run.cpp'
row "a QtConcurrent call in the program" fail \
  "projects/package.cpp:1: uses Qt's concurrent module" \
  'printf "auto f = QtConcurrent::run([] {});\n" >projects/package.cpp'
row "Qt5::Concurrent linked" fail \
  "tools/CMakeLists.txt:2: links Qt's concurrent module" \
  'printf "target_link_libraries(tool PRIVATE Qt5::Concurrent)\n" >>tools/CMakeLists.txt'
row "the concurrent module asked of find_package" fail \
  "CMakeLists.txt:1: links Qt's concurrent module" \
  'sed -i "1s/Widgets/Widgets Concurrent/" CMakeLists.txt'
row "a Qt lock in the program" fail \
  "editor/savefile.cpp:2: takes a Qt lock" \
  'printf "#include <mutex>\nstatic QMutex lock;\n" >editor/savefile.cpp'
row "a Qt lock's header in the program" fail \
  "base/pooltask.cpp:1: takes a Qt lock" \
  'printf "#include <QWaitCondition>\n" >base/pooltask.cpp'
row "a Qt lock named in a comment, and one in a test" pass "no Qt lock is taken" \
  'printf "// a QMutex that has to wait is ordered inside Qt\n" >editor/sqlitetool.h && printf "QSemaphore hold;\n" >tests/tst_run.cpp'

echo "check-floors-fixtures: $rows rows, the check passes the good tree and names every planted fault"
