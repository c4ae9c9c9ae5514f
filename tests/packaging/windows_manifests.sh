#!/usr/bin/env bash
# Fills the winget and Scoop manifests in for a small zip laid out as `make windows-package` lays out its
# own, and checks them: YAML and JSON that parse, the fields each format requires, the zip's real
# SHA-256, and the program they install being in the zip where they say. SHA256SUMS must check out.
# usage: windows_manifests.sh SOURCE_DIR
set -uo pipefail
src=$1
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(grep -oE '"[0-9]+\.[0-9]+\.[0-9]+"' "$src/src/core/version.hpp" | head -1 | tr -d '"')
folder=pressby-$version-windows-x86_64
mkdir -p "$tmp/stage/$folder"
printf 'MZ stand-in\n' >"$tmp/stage/$folder/pressby.exe"
printf 'readme\n' >"$tmp/stage/$folder/README.md"
(cd "$tmp/stage" && cmake -E tar cf "$tmp/$folder.zip" --format=zip "$folder") || fail "making the zip"

PRESSBY_RELEASE_URL=https://downloads.example.org/pressby/releases/ \
    "$src/scripts/package_manifests.sh" "$tmp/$folder.zip" "$tmp/out" || fail "package_manifests.sh"
(cd "$tmp" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check out"
[[ $(wc -l <"$tmp/SHA256SUMS") == 1 ]] || fail "SHA256SUMS holds more than the zip"

python3 - "$tmp/$folder.zip" "$tmp/out" "$version" <<'PY' || fail "the manifests"
import hashlib, json, re, sys, zipfile
zip_path, out, version = sys.argv[1:]
sha = hashlib.sha256(open(zip_path, "rb").read()).hexdigest()
names = set(zipfile.ZipFile(zip_path).namelist())
name = zip_path.rsplit("/", 1)[-1]
url = "https://downloads.example.org/pressby/releases/download/v%s/%s" % (version, name)
errors = []

def check(condition, message):
    if not condition:
        errors.append(message)

SCALAR = r"[^\s'\"&*!|>%@`{}\[\],#-][^#]*?|\S[^#]*?"
def parse_yaml(path):
    """The block YAML the templates use, read strictly: top-level `key: value` and `key:` lines, lists of
    `- value` or of `- key: value` maps continued by `  key: value`, comment lines. Anything else fails."""
    doc, key, item = {}, None, None
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        where = "%s:%d: %r" % (path.rsplit("/", 1)[-1], number, line)
        if line == "" or line.startswith("#"):
            continue
        if "\t" in line or line != line.rstrip():
            raise ValueError("tab or trailing blank at " + where)
        m = re.fullmatch(r"([A-Za-z][A-Za-z0-9]*):(?: (" + SCALAR + "))?", line)
        if m:
            key, item = m.group(1), None
            if key in doc:
                raise ValueError("repeated key at " + where)
            doc[key] = m.group(2) if m.group(2) is not None else []
            continue
        m = re.fullmatch(r"- ([A-Za-z][A-Za-z0-9]*): (" + SCALAR + ")", line)
        if m and isinstance(doc.get(key), list):
            item = {m.group(1): m.group(2)}
            doc[key].append(item)
            continue
        m = re.fullmatch(r"  ([A-Za-z][A-Za-z0-9]*): (" + SCALAR + ")", line)
        if m and isinstance(item, dict) and m.group(1) not in item:
            item[m.group(1)] = m.group(2)
            continue
        m = re.fullmatch(r"- (" + SCALAR + ")", line)
        if m and isinstance(doc.get(key), list) and ": " not in m.group(1):
            item = None
            doc[key].append(m.group(1))
            continue
        raise ValueError("not in the manifest form at " + where)
    for value in doc.values():
        for text in [value] if isinstance(value, str) else [v for i in value for v in (i.values() if isinstance(i, dict) else [i])]:
            if ": " in text or text.endswith(":") or " #" in text:
                raise ValueError("a value YAML would read otherwise: %r in %s" % (text, path))
    return doc

ident = "Pressby.Pressby"
try:
    version_doc = parse_yaml(out + "/winget/%s.yaml" % ident)
    installer = parse_yaml(out + "/winget/%s.installer.yaml" % ident)
    locale = parse_yaml(out + "/winget/%s.locale.en-US.yaml" % ident)
except (OSError, ValueError) as e:
    print("FAIL:", e)
    sys.exit(1)

common = {"PackageIdentifier": ident, "PackageVersion": version, "ManifestVersion": "1.12.0"}
for doc, kind in ((version_doc, "version"), (installer, "installer"), (locale, "defaultLocale")):
    for k, v in dict(common, ManifestType=kind).items():
        check(doc.get(k) == v, "%s manifest: %s is %r, not %r" % (kind, k, doc.get(k), v))
check(version_doc.get("DefaultLocale") == "en-US", "version manifest: DefaultLocale")
check(locale.get("PackageLocale") == "en-US", "locale manifest: PackageLocale")
for k in ("Publisher", "PackageName", "License", "ShortDescription"):
    check(isinstance(locale.get(k), str) and locale[k], "locale manifest: %s missing" % k)
check(installer.get("InstallerType") == "zip", "installer: InstallerType")
check(installer.get("NestedInstallerType") == "portable", "installer: NestedInstallerType")
nested = installer.get("NestedInstallerFiles")
check(isinstance(nested, list) and len(nested) == 1 and nested[0].get("PortableCommandAlias") == "pressby",
      "installer: NestedInstallerFiles with PortableCommandAlias pressby")
if nested and isinstance(nested[0], dict):
    path = nested[0].get("RelativeFilePath", "")
    check(path.replace("\\", "/") in names, "installer: %s is not in the zip %s" % (path, sorted(names)))
installers = installer.get("Installers")
check(isinstance(installers, list) and len(installers) == 1, "installer: one installer")
if installers:
    check(installers[0].get("Architecture") == "x64", "installer: Architecture x64")
    check(installers[0].get("InstallerUrl") == url, "installer: InstallerUrl %r" % installers[0].get("InstallerUrl"))
    got = installers[0].get("InstallerSha256", "")
    check(re.fullmatch(r"[0-9A-F]{64}", got) is not None and got.lower() == sha, "installer: InstallerSha256 %r, zip %s" % (got, sha))

try:
    scoop = json.load(open(out + "/scoop/pressby.json", encoding="utf-8"))
except (OSError, ValueError) as e:
    print("FAIL: scoop/pressby.json:", e)
    sys.exit(1)
for k in ("version", "description", "homepage", "license", "architecture", "bin", "checkver", "autoupdate"):
    check(k in scoop, "scoop: %s missing" % k)
check(scoop.get("version") == version, "scoop: version")
arch = scoop.get("architecture", {}).get("64bit", {})
check(arch.get("url") == url, "scoop: architecture.64bit.url %r" % arch.get("url"))
check(arch.get("hash") == sha, "scoop: architecture.64bit.hash %r, zip %s" % (arch.get("hash"), sha))
check("%s/%s" % (arch.get("extract_dir"), scoop.get("bin")) in names, "scoop: extract_dir/bin is not in the zip")
check(isinstance(scoop.get("checkver"), (str, dict)) and scoop.get("checkver"), "scoop: checkver")
auto = scoop.get("autoupdate", {}).get("architecture", {}).get("64bit", {})
check(auto.get("url") == url.replace(version, "$version"), "scoop: autoupdate url %r" % auto.get("url"))
regex = scoop.get("checkver", {}).get("regex", "") if isinstance(scoop.get("checkver"), dict) else ""
m = re.search(regex, name) if regex else None
check(m is not None and m.group(1) == version, "scoop: checkver's regex does not find the version in %s" % name)

for e in errors:
    print("FAIL:", e)
sys.exit(1 if errors else 0)
PY

# A name that is not the package's is refused, and nothing is written.
printf 'x' >"$tmp/other.zip"
if "$src/scripts/package_manifests.sh" "$tmp/other.zip" "$tmp/refused" 2>/dev/null; then fail "other.zip accepted"; fi
[[ ! -e $tmp/refused ]] || fail "files written for a refused zip"

finish "windows manifests: ok"
