#!/usr/bin/env bash
# Sanitizer builds: builds the tests labelled "sanitize" (and only what they
# need) with AddressSanitizer + UndefinedBehaviorSanitizer into build-asan and
# with ThreadSanitizer into build-tsan, and runs them there.
#   tools/sanitize.sh            both builds
#   tools/sanitize.sh address    one of them (address or thread)
# BUILD_JOBS limits the parallel compile jobs, TEST_JOBS the parallel tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(address thread)
jobs=${BUILD_JOBS:-$(nproc)}
test_jobs=${TEST_JOBS:-$jobs}

# Leaks are not looked for: the system libraries keep memory to the end of
# the process on purpose.  Reports of the system libraries themselves (which
# are not instrumented) are suppressed; everything of ours is reported.
# (A trailing ':' lets a test append options of its own.)
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:report_signal_unsafe=0:suppressions=$PWD/tools/tsan.supp"
# GLib's slice allocator keeps blocks in pools shared by all threads and
# hands them over under locks of its own that the thread sanitizer cannot
# see (every Qt thread's event loop allocates from it, so threads that come
# and go, as a thread pool's, free blocks that others took).  Plain malloc
# and free instead: nothing of GLib needs suppressing, and the sanitizer
# still sees the hand-over of Qt's queued signals through GLib's wake-ups
# (which ignoring GLib's calls altogether would hide).
export G_SLICE=always-malloc

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address) dir=build-asan ;;
    thread) dir=build-tsan ;;
    *) echo "sanitize.sh: unknown sanitizer '$kind' (address or thread)" >&2; exit 2 ;;
  esac
  start=$(date +%s)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_SANITIZER="$kind" >/dev/null
  # The test executables carry their tests' names (the tests that fixtures
  # add to a run are left out of the list: they are no programs).
  mapfile -t targets < <(cd "$dir" && ctest -N -L '^sanitize$' -FA '.*' | sed -n 's/^ *Test *#[0-9]*: *//p')
  if [ ${#targets[@]} -eq 0 ]; then
    echo "sanitize.sh: no test carries the label sanitize" >&2
    exit 1
  fi
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  built=$(date +%s)
  if ! (cd "$dir" && ctest -L '^sanitize$' --output-on-failure -j "$test_jobs"); then
    status=1
  fi
  echo "sanitize.sh: $kind: ${#targets[@]} test programs, build $((built - start)) s, tests $(( $(date +%s) - built )) s"
done
exit $status
