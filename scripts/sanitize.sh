#!/usr/bin/env bash
# Builds the finder's, the re-check's, the case book's and the matching's tests with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs them there
# (offscreen, as scripts/test.sh does). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
# A compiler cache, where one is installed, serves a rebuild of the same sources in any
# checkout (paths are taken relative to the checkout).
if command -v ccache >/dev/null 2>&1 && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
tests=(case_book_test case_import_test case_shops_test cases_tab_test finder_case_kill_test finder_search_test
       finder_window_test finder_beside_run_test recheck_window_test page_reader_test match_engine_test
       match_command_test)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTREL_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$(nproc)" --target qorvix "${tests[@]}"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QT_QPA_PLATFORM=offscreen
# Leaks are not looked for: Qt, fontconfig and the web engine keep their caches to the
# end of the process on purpose. Nor are sized deletes: the web engine's library (not
# built with the sanitizer) frees its own objects with a size ASan cannot know. Every
# other report fails the test.
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime" "$scratch/tmp"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$scratch/runtime}" TMPDIR="$scratch/tmp"
cd build-asan
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --output-on-failure --parallel "$(nproc)" -R "$pattern" "$@"
