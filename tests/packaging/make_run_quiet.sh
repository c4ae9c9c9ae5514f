#!/usr/bin/env bash
# `make run` with nothing to rebuild prints the program's output and nothing else: no build lines, no
# "Entering directory" lines.
# usage: make_run_quiet.sh SOURCE_DIR BUILD_DIR PRESSBY_BINARY
set -uo pipefail
src=$1 build=$2 binary=$3
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A make of its own, not a part of the one that may be running the tests.
run() { (cd "$src" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make BUILD="$build" run ARGS=--sup) >"$tmp/out" 2>"$tmp/err"; }
run || { cat "$tmp/out" "$tmp/err"; echo "the first make run failed"; exit 1; }
run || { cat "$tmp/out" "$tmp/err"; echo "the second make run failed"; exit 1; }
expected=$("$binary" --sup)
[[ $(cat "$tmp/out") == "$expected" ]] || fail "standard output of a second make run:"$'\n'"$(cat "$tmp/out")"
[[ ! -s $tmp/err ]] || fail "standard error of a second make run:"$'\n'"$(cat "$tmp/err")"

finish "quiet make run: ok"
