#!/usr/bin/env bash
# Fills the winget and Scoop manifests in for one Windows zip, and writes SHA256SUMS beside the zip.
# usage: package_manifests.sh ZIP [OUT_DIR]
#   ZIP      pressby-<version>-windows-x86_64.zip (the version is read from its name)
#   OUT_DIR  where winget/ and scoop/ are written (default: packaging/, beside the templates)
# PRESSBY_RELEASE_URL is the address of the releases, laid out as GitHub lays them out:
# <url>/download/v<version>/<zip> for each release and <url>/latest/download/SHA256SUMS for the newest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
templates=$root/packaging
zip=${1:?usage: package_manifests.sh ZIP [OUT_DIR]}
out=${2:-$templates}
releases=${PRESSBY_RELEASE_URL:-https://github.com/OWNER/pressby/releases}
releases=${releases%/}
homepage=${PRESSBY_HOMEPAGE:-${releases%/releases}}
# pressby's licence, as both formats name one that is not an SPDX licence (see the copyright file).
license=Proprietary
description="Reads six weekly programming newsletters in the terminal"

name=$(basename "$zip")
if [[ ! $name =~ ^pressby-([0-9]+(\.[0-9]+)*)-windows-x86_64\.zip$ ]]; then
    echo "package_manifests.sh: $name is not named pressby-<version>-windows-x86_64.zip" >&2
    exit 1
fi
version=${BASH_REMATCH[1]}
folder=${name%.zip}
# Addresses go into YAML, JSON and a sed replacement as they are: nothing there may need quoting.
for address in "$releases" "$homepage"; do
    if [[ ! $address =~ ^https?://[A-Za-z0-9._~:/@%+=-]+$ ]]; then
        echo "package_manifests.sh: not a plain address: $address" >&2
        exit 1
    fi
done
sha256=$(sha256sum "$zip" | cut -d' ' -f1)
url=$releases/download/v$version/$name

# The sums file beside the zip, in sha256sum's own format (sha256sum -c SHA256SUMS checks it).
(cd "$(dirname "$zip")" && sha256sum "$name" >SHA256SUMS)

fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@FOLDER@|$folder|g" -e "s|@URL@|$url|g" \
        -e "s|@SHA256@|$sha256|g" -e "s|@SHA256_UPPER@|${sha256^^}|g" -e "s|@RELEASES@|$releases|g" \
        -e "s|@HOMEPAGE@|$homepage|g" -e "s|@LICENSE@|$license|g" -e "s|@DESCRIPTION@|$description|g" "$1" >"$2"
}
mkdir -p "$out/winget" "$out/scoop"
for template in "$templates"/winget/*.yaml.in; do
    fill "$template" "$out/winget/$(basename "$template" .in)"
done
fill "$templates/scoop/pressby.json.in" "$out/scoop/pressby.json"
