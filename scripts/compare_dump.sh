#!/usr/bin/env bash
# Whole-process timing of `pressby-scrape text` against the text dumps of lynx and w3m on one
# generated 10 MiB article page, each run once, one after the other.
#
#   scripts/compare_dump.sh [BUILD_DIR]     (default: build)
#
# lynx and w3m are installed with apt-get when missing and possible; otherwise they are reported
# missing and left out.
set -euo pipefail

build=${1:-build}
tool="$build/tools/pressby-scrape"
[ -x "$tool" ] || { echo "missing $tool: build the pressby-scrape target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page="$work/article.html"

# The page: headings, paragraphs, many links, lists, tables, entities, script and style blocks,
# comments and non-ASCII text, repeated up to 10 MiB.
python3 - "$page" <<'EOF'
import sys
limit = 10 * 1024 * 1024
head = ("<!doctype html><html><head><title>A long article</title>"
        "<style>body { font: 16px serif } .x > p { margin: 0 }</style>"
        "<script>var state = { a: 1 }; if (a < b && c > d) { run(); }</script></head><body>\n")
parts = [head]
size = len(head.encode())
n = 0
while size < limit - 4096:
    n += 1
    block = (
        f"<h2>Section {n}: caf\u00e9, na\u00efve &amp; r\u00e9sum\u00e9</h2>\n"
        f"<p>Paragraph {n} with <a href=\"https://example.org/{n}/read?x=1&amp;y=2\">a link to story {n}</a>, "
        f"<b>bold</b> and <i>italic</i> words, &lt;angle&gt; brackets, &#8212; dashes &#x2014; and "
        f"\u65e5\u672c\u8a9e \u0442\u0435\u043a\u0441\u0442 \u00a0spaces.</p>\n"
        f"<!-- a comment about section {n} -->\n"
        f"<ul><li><a href='/local/{n}'>Local {n}</a></li><li>Item two</li><li><a href=\"#top\">#top</a></li></ul>\n"
        f"<table><tr><th>Key</th><th>Value</th></tr><tr><td>{n}</td><td>&euro;{n}.00</td></tr></table>\n"
        f"<script>console.log({n});</script><p>Trailing text<br>after a break.</p>\n"
    )
    parts.append(block)
    size += len(block.encode())
parts.append("</body></html>\n")
open(sys.argv[1], "w", encoding="utf-8").write("".join(parts))
EOF

ensure() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" = 0 ] || command -v sudo >/dev/null 2>&1; then
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$1" >/dev/null 2>&1 || true
  fi
  command -v "$1" >/dev/null 2>&1
}

# Wall-clock seconds of one run, output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }' 
}

echo "page: $(stat -c %s "$page") bytes; cores: $(nproc)"
ours=$(seconds "$tool" text "$page")
printf '%-22s %8.3f s\n' "pressby-scrape text" "$ours"
for browser in lynx w3m; do
  if ! ensure "$browser"; then
    echo "$browser: missing (not installed and could not be installed)"
    continue
  fi
  case $browser in
    lynx) theirs=$(seconds lynx -dump -force_html -nolist "$page") ;;
    w3m) theirs=$(seconds w3m -dump -T text/html "$page") ;;
  esac
  printf '%-22s %8.3f s   (%.1f times pressby-scrape)\n' "$browser -dump" "$theirs" "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')"
done
