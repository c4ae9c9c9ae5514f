#!/usr/bin/env bash
# Builds the Debian package from the build with CPack and checks its control fields and contents.
# usage: deb_package.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -nE 's/.*kVersion = "([^"]+)".*/\1/p' "$src/src/core/version.hpp")
arch=$(dpkg --print-architecture)
deb=$tmp/pressby_${version}_${arch}.deb
(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/log" 2>&1) || { cat "$tmp/log"; echo "cpack failed"; exit 1; }
[[ -f $deb ]] || { ls "$tmp"; echo "no $deb"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == pressby ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Section) == net ]] || fail "Section: $(field Section)"
[[ $(field Description) == "read programming newsletters in the terminal"* ]] || fail "Description: $(field Description)"
depends=$(field Depends)
for library in libcurl libgumbo libc6 libstdc++; do
    grep -qE "(^|, )$library[0-9a-z.+-]* \(>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done
# Widths and case folding come from the program's own table, not from utf8proc.
! grep -q utf8proc <<<"$depends" || fail "Depends names utf8proc: $depends"
dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb --info"

got=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort)
want=$(LC_ALL=C sort <<'EOF_LIST'
-rwxr-xr-x ./usr/bin/pressby
-rw-r--r-- ./usr/share/man/man1/pressby.1.gz
-rw-r--r-- ./usr/share/bash-completion/completions/pressby
-rw-r--r-- ./usr/share/zsh/vendor-completions/_pressby
-rw-r--r-- ./usr/share/fish/vendor_completions.d/pressby.fish
-rw-r--r-- ./usr/share/doc/pressby/README.md
-rw-r--r-- ./usr/share/doc/pressby/copyright
EOF_LIST
)
[[ $got == "$want" ]] || fail "package contents:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
owners=$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)
[[ $owners == root/root ]] || fail "files not owned by root: $owners"

# The packaged program runs and is stripped of its debug sections.
dpkg-deb -x "$deb" "$tmp/root"
[[ $("$tmp/root/usr/bin/pressby" -V) == "pressby $version" ]] || fail "the packaged binary's version line"
if command -v readelf >/dev/null && readelf -S "$tmp/root/usr/bin/pressby" | grep -q '\.debug_'; then
    fail "the packaged binary keeps its debug sections"
fi

finish "Debian package: ok"
