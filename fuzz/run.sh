#!/bin/sh
# run.sh SECONDS [BUILD_DIR]: builds every fuzz/*_fuzz.cpp (fuzz/CMakeLists.txt) with clang
# into BUILD_DIR/fuzz (BUILD_DIR: build/ of the tree by default), runs the targets side by side
# for SECONDS each on their corpora, and exits non-zero when any of them found a crash.
# Everything stays under BUILD_DIR/fuzz: the objects, kept for the next run; the corpora
# (corpus-<name>/), which grow from run to run; the logs (<name>.log) and crash inputs
# (<name>-crash-*). What the targets make in temporary directories goes with the run.
set -eu

seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$(dirname "$here")/build}
mkdir -p "$build/fuzz"
out=$(cd "$build/fuzz" && pwd)
cxx=${CXX_FUZZ:-clang++}
jobs=${FUZZ_JOBS:-8}

generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
if [ ! -f "$out/obj/CMakeCache.txt" ]; then
    # shellcheck disable=SC2086
    cmake -S "$here" -B "$out/obj" $generator -DCMAKE_CXX_COMPILER="$cxx" >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log"; exit 1; }
fi
cmake --build "$out/obj" --parallel "$jobs" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

# The targets' temporary directories lie in one of the run's own, removed at its end however
# the run ends. It lies in memory (/dev/shm) where there is one: the targets on files write
# and read a few small files at every run, and on a disk each costs a journal entry.
scratch=$(mktemp -d /dev/shm/fuzz.XXXXXX 2>/dev/null) || scratch=$(mktemp -d "$out/tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP

names=""
for target in "$here"/*_fuzz.cpp; do
    names="$names $(basename "$target" _fuzz.cpp)"
done

for name in $names; do
    corpus="$out/corpus-$name"
    mkdir -p "$corpus"
    (
        if TMPDIR="$scratch" "$out/obj/$name" -max_total_time="$seconds" -timeout=10 \
                -rss_limit_mb=2048 -artifact_prefix="$out/$name-" -print_final_stats=1 \
                "$corpus" >"$out/$name.log" 2>&1; then
            echo 0 >"$out/$name.status"
        else
            echo 1 >"$out/$name.status"
        fi
    ) &
done
wait

status=0
for name in $names; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log")
    if [ "$(cat "$out/$name.status")" = 0 ]; then
        echo "$name: no crash in ${runs:-?} runs"
    else
        echo "$name: FAILED, see $out/$name.log"
        status=1
    fi
done
exit $status
