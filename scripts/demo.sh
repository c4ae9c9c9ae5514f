#!/usr/bin/env bash
# Runs pressby against the offline newsletter site: make demo ARGS='-a'
# The environment passes through: PRESSBY_READER=article make demo ARGS='today -l js' reads the newest
# JavaScript issue in article mode (its last story, /story/debounce, is a full blog page).
# PROVIDER=openai takes the summaries from the site's stand-in of an OpenAI-compatible server (a local
# model such as llama-server) instead of its stand-in of the Cohere service: make demo ARGS='-r today' PROVIDER=openai
set -euo pipefail
build=${1:-build}
shift || true
[ $# -gt 0 ] || set -- today
root=$(cd "$(dirname "$0")/.." && pwd)

log=$(mktemp)
home=$(mktemp -d)
"$build/tools/pressby-demo-server" "$root/tests/data/site" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$home" "$log"' EXIT
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
origin=$(head -n1 "$log")

mkdir -p "$home/.config"
if [ "${PROVIDER:-cohere}" = openai ]; then
  printf '{"summary_provider": "openai", "openai_base_url": "%s/v1", "openai_model": "demo"}\n' "$origin" \
    >"$home/.config/pressby.json"
else
  printf '{"cohere_token": "demo-token"}\n' >"$home/.config/pressby.json"
fi
export PRESSBY_SITE_JAVASCRIPT="$origin/javascript" PRESSBY_SITE_RUST="$origin/rust" PRESSBY_SITE_GO="$origin/go"
export PRESSBY_SITE_PYTHON="$origin/python" PRESSBY_SITE_PHP="$origin/php" PRESSBY_SITE_CPP="$origin/cpp"
export PRESSBY_COHERE_URL="$origin" HOME="$home"
status=0
"$build/pressby" "$@" || status=$?
exit $status
