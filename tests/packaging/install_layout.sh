#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, as `make install PREFIX=… DESTDIR=…` does, and checks the files.
# usage: install_layout.sh BUILD_DIR
set -uo pipefail
build=$1
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for prefix in /usr/local /opt/pressby; do
    DESTDIR=$tmp/root cmake --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "install to $prefix"; }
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
