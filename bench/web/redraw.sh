#!/usr/bin/env bash
# The editor's redraw with ten onion layers in the page's build (WebAssembly, in headless
# Chromium and under Node.js) against the native build, alternated so that all see the same
# load on a shared machine; prints each median and the ratios.
#   bench/web/redraw.sh NATIVE_BUILD WEB_BUILD [ROUNDS]
set -euo pipefail
native="$1/bench/web/onion_redraw_bench"
web="$2/bench/web/onion_redraw_bench.js"
rounds=${3:-3}
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
figure() { sed -n 's/^onion redraw, 10 layers: \([0-9.]*\) us.*/\1/p'; }
runner="$(dirname "$0")/../../tests/web/run_page.py"
natives=() browsers=() nodes=()
for _ in $(seq "$rounds"); do
    natives+=("$("$native" | figure)")
    browsers+=("$(python3 "$runner" "$2/bench/web" --page redraw.html 2>/dev/null | figure)")
    nodes+=("$(node --no-experimental-fetch "$web" | figure)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
n=$(median "${natives[@]}") b=$(median "${browsers[@]}") w=$(median "${nodes[@]}")
echo "native: ${natives[*]} us; Chromium: ${browsers[*]} us; Node.js: ${nodes[*]} us"
awk -v n="$n" -v b="$b" -v w="$w" 'BEGIN {
    printf "redraw with 10 onion layers: native %.0f us; Chromium %.0f us, %.2f x; Node.js %.0f us, %.2f x\n",
           n, b, b / n, w, w / n }'
