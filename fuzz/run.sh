#!/bin/sh
# run.sh SECONDS: builds every fuzz/*_fuzz.cpp with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer against the console library sources, runs the targets side by
# side for SECONDS each on their own corpora (fuzz/corpus-<name>), and exits non-zero when any
# of them found a crash. Logs and crash inputs are kept in fuzz/out/ (<name>.log,
# <name>-crash-*).
set -eu

seconds=${1:?usage: fuzz/run.sh SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/out"
objects="$out/obj"
cxx=${CXX_FUZZ:-clang++}
# File names relative to the tree, as in the CMake build: the same stop-report addresses
# wherever the tree lies.
flags="-std=c++20 -g -O1 -I$root -ffile-prefix-map=$root/= -fno-sanitize-recover=undefined"
rm -rf "$objects"
mkdir -p "$objects"

version=$(head -n 1 "$root/VERSION")

# The library, the contacts file and callbook-convert's readers, once, instrumented for coverage but without
# libFuzzer's main.
for source in "$root"/console/*.cpp "$root"/host/*.cpp "$root"/contacts/*.cpp "$root"/callbook-contacts/*.cpp; do
    case "$source" in *_test.cpp | */callbook-contacts/main.cpp) continue ;; esac
    echo "$source"
done | xargs -P "$(nproc)" -I{} sh -c \
    'o="$1/$(basename "$(dirname "$2")")_$(basename "$2" .cpp).o"; exec '"$cxx $flags"' -DPROJECT_VERSION="\"$3\"" -fsanitize=fuzzer-no-link,address,undefined -c "$2" -o "$o"' \
    _ "$objects" {} "$version"

# A target that needs program sources besides the library names them in a line
# "// fuzz-links: dir/file.cpp ...".
names=""
for target in "$here"/*_fuzz.cpp; do
    name=$(basename "$target" _fuzz.cpp)
    links=$(sed -n 's|^// fuzz-links: *||p' "$target" | sed "s|[^ ][^ ]*|$root/&|g")
    # shellcheck disable=SC2086
    $cxx $flags -fsanitize=fuzzer,address,undefined "$target" $links "$objects"/*.o -o "$out/$name"
    names="$names $name"
done

for name in $names; do
    corpus="$here/corpus-$name"
    mkdir -p "$corpus"
    (
        if "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
                -artifact_prefix="$out/$name-" -print_final_stats=1 "$corpus" \
                >"$out/$name.log" 2>&1; then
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
