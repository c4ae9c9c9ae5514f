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

# The demo's home stays between runs (make demo-clean empties it), so read marks, the history and the stored
# pages show: make demo ARGS='sync', then make demo ARGS='--offline today'. The server keeps the port of the
# first run, so the stored pages' addresses stay those of the site.
home="$build/demo-home"
mkdir -p "$home"
home=$(cd "$home" && pwd)
log=$(mktemp)
port=$(cat "$home/port" 2>/dev/null || echo 0)
"$build/tools/pressby-demo-server" "$root/tests/data/site" "$port" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
origin=$(head -n1 "$log")
case "$origin" in
  http://*) echo "${origin##*:}" >"$home/port" ;;
  *) # the port of an earlier run is taken: the site's pages are asked for under a new one
     "$build/tools/pressby-demo-server" "$root/tests/data/site" >"$log" 2>&1 &
     server=$!
     for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
     origin=$(head -n1 "$log")
     echo "${origin##*:}" >"$home/port" ;;
esac

mkdir -p "$home/.config"
if [ "${PROVIDER:-cohere}" = openai ]; then
  printf '{"summary_provider": "openai", "openai_base_url": "%s/v1", "openai_model": "demo"}\n' "$origin" \
    >"$home/.config/pressby.json"
else
  printf '{"cohere_token": "demo-token"}\n' >"$home/.config/pressby.json"
fi
export PRESSBY_SITE_JAVASCRIPT="$origin/javascript" PRESSBY_SITE_RUST="$origin/rust" PRESSBY_SITE_GO="$origin/go"
export PRESSBY_SITE_PYTHON="$origin/python" PRESSBY_SITE_PHP="$origin/php" PRESSBY_SITE_CPP="$origin/cpp"
export PRESSBY_COHERE_URL="$origin" HOME="$home" XDG_STATE_HOME="$home/.local/state"
status=0
"$build/pressby" "$@" || status=$?
exit $status
