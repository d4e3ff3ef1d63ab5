#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and
# runs it for the given time:
#   fuzz/run.sh <target> <seconds> [more libFuzzer options]
# It starts from fuzz/corpus/<target>/ and fuzz/crashers/<target>/ and puts what it
# finds under build-fuzz/: new inputs in corpus/<target>/, crashes in crashes/<target>/.
# Several targets may run side by side; their builds take turns.
set -euo pipefail
cd "$(dirname "$0")/.."

targets="settings percent_codec text_cutting url preview history run_files match_picture case_files match_cache"
if [ $# -lt 2 ] || [[ " $targets " != *" $1 "* ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh <target> <seconds> [libFuzzer options]; targets: $targets" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing (Debian: apt-get install clang)" >&2
  exit 1
fi

build=build-fuzz
mkdir -p "$build"
(
  flock 9
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPICTREL_FUZZ=ON -DPICTREL_TESTS=OFF -DPICTREL_BENCH=OFF >/dev/null
  cmake --build "$build" --target "fuzz_$target"
) 9>"$build/.build-lock"

work="$build/corpus/$target"
crashes="$build/crashes/$target"
mkdir -p "$work" "$crashes"
# The memory limit is the preview decoder's budget; a slow input counts as a hang after 25 s.
# Seeds stay whole even when they add no coverage: the image decoders live in the
# platform's libraries, which report none.
options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -keep_seed=1 -print_final_stats=1
         -artifact_prefix="$crashes/")
[ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
# libpng writes its complaints about broken files straight to stderr: drop that
# (libFuzzer's and the sanitizers' reports still show).
[ "$target" = preview ] && options+=(-close_fd_mask=2)
inputs=("$work" "fuzz/corpus/$target")
[ -d "fuzz/crashers/$target" ] && inputs+=("fuzz/crashers/$target")

export QT_QPA_PLATFORM=offscreen
# The settings target writes a file per input: keep that in memory when possible.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
exec "$build/fuzz/fuzz_$target" "${options[@]}" "$@" "${inputs[@]}"
