#!/usr/bin/env bash
# Runs `make install PREFIX=… DESTDIR=…` into a temporary folder and checks the files it installs.
# usage: install_layout.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for prefix in /usr/local /opt/pressby; do
    # A make of its own, not a part of the one that may be running the tests.
    (cd "$src" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make BUILD="$build" install PREFIX="$prefix" \
        DESTDIR="$tmp/root") >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "make install PREFIX=$prefix"; }
    got=$(cd "$tmp/root" && find . -type f -printf '%m %p\n' | LC_ALL=C sort)
    want=$(LC_ALL=C sort <<EOF_LIST
755 .$prefix/bin/pressby
644 .$prefix/share/man/man1/pressby.1.gz
644 .$prefix/share/bash-completion/completions/pressby
644 .$prefix/share/zsh/vendor-completions/_pressby
644 .$prefix/share/fish/vendor_completions.d/pressby.fish
644 .$prefix/share/doc/pressby/README.md
644 .$prefix/share/doc/pressby/copyright
EOF_LIST
)
    [[ $got == "$want" ]] || fail "files installed under $prefix:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
    "$tmp/root$prefix/bin/pressby" -v >/dev/null || fail "the installed binary does not run"
    gzip -t "$tmp/root$prefix/share/man/man1/pressby.1.gz" || fail "the installed man page is not gzip"
    rm -rf "$tmp/root"
done

finish "install layout: ok"
