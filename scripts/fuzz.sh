#!/usr/bin/env bash
# Builds the libFuzzer target of html_to_text with clang (address and undefined-behaviour sanitizers) and
# runs it for a bounded time. Usage: scripts/fuzz.sh [SECONDS]  (default 60; FUZZ_SECONDS works too)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
out=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found; installing the Debian package clang" >&2
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang
fi

mkdir -p "$out/corpus"
"$cxx" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" \
  "$root/fuzz/html_to_text_fuzz.cpp" "$root/src/html/text.cpp" \
  "$root/src/html/entities.cpp" "$root/src/html/entities_table.cpp" \
  -o "$out/html_to_text_fuzz"

# Seeds: the small pages of the test data, if any, besides the fuzzer's own corpus.
seeds=()
[ -d "$root/fuzz/seeds" ] && seeds+=("$root/fuzz/seeds")

"$out/html_to_text_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -dict="$root/fuzz/html.dict" "$out/corpus" "${seeds[@]}"
