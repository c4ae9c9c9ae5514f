#!/bin/sh
# Builds scripts/gen_unicode_table.cpp against this machine's utf8proc and runs it: the table it prints is
# src/core/unicode_table.cpp. Run from the repository root:
#   scripts/gen_unicode_table.sh > src/core/unicode_table.cpp
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
g++ -std=c++23 -O1 -o "$dir/gen_unicode_table" scripts/gen_unicode_table.cpp $(pkg-config --cflags --libs libutf8proc)
"$dir/gen_unicode_table"
