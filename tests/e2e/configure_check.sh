#!/usr/bin/env bash
# The README's commands configure one folder in turn: `test` with the tests and the benchmarks,
# then `package` (and `run`) with the tests off and the cache keeping the rest. The second
# configuration must build nothing that needs the tests.
#   configure_check.sh SOURCE
set -euo pipefail

source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release -DKELVARO_BUILD_TESTS=ON \
    -DKELVARO_BUILD_BENCH=ON >"$work/first.log" 2>&1 || fail "the test configuration: $(tail "$work/first.log")"
targets=$(cmake --build "$work" --target help)
grep -q '_bench$' <<<"$targets" ||
    fail "the test configuration builds no benchmark, so this check proves nothing"
cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release -DKELVARO_BUILD_TESTS=OFF \
    >"$work/second.log" 2>&1 || fail "the package configuration: $(tail "$work/second.log")"
targets=$(cmake --build "$work" --target help)
left=$(grep -E '_bench$|_tests$|scripted' <<<"$targets" || true)
[ -z "$left" ] || fail "without the tests the build still makes: $left"
echo "configurations: ok"
