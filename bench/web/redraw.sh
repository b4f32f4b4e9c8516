#!/usr/bin/env bash
# The editor's redraw with ten onion layers in the page's build (WebAssembly, on Node.js's V8,
# the engine of Chromium) against the native build, alternated so that both see the same load
# on a shared machine; prints each median and their ratio.
#   bench/web/redraw.sh NATIVE_BUILD WEB_BUILD [ROUNDS]
set -euo pipefail
native="$1/bench/web/onion_redraw_bench"
web="$2/bench/web/onion_redraw_bench.js"
rounds=${3:-3}
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
figure() { sed -n 's/^onion redraw, 10 layers: \([0-9.]*\) us.*/\1/p'; }
natives=() webs=()
for _ in $(seq "$rounds"); do
    natives+=("$("$native" | figure)")
    webs+=("$(node --no-experimental-fetch "$web" | figure)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
n=$(median "${natives[@]}") w=$(median "${webs[@]}")
echo "native: ${natives[*]} us; page: ${webs[*]} us"
awk -v n="$n" -v w="$w" 'BEGIN { printf "redraw with 10 onion layers: page %.0f us, native %.0f us, ratio %.2f x\n", w, n, w / n }'
