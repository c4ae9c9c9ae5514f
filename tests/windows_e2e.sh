#!/usr/bin/env bash
# pressby.exe under wine, end to end, against the offline newsletter site on 127.0.0.1: for every case the
# Windows program's standard output, standard error and exit status, piped, must be byte for byte those of
# the Linux program run the same way.
#   windows_e2e.sh WINE PRESSBY_EXE LINUX_PRESSBY DEMO_SERVER SITE_DATA_DIR
# WINEPREFIX and WINEDEBUG come from the caller (one prefix for the whole test run).
set -u
wine=$1 exe=$2 linux=$3 server_program=$4 data=$5
for needed in "$exe" "$linux" "$server_program"; do
  if [ ! -x "$needed" ]; then
    echo "missing $needed: build the Linux program first (make build; make test-windows does)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits (at most 10 s) for a server to write its origin as the first line of its log.
origin_of() {
  for _ in $(seq 200); do
    [ -s "$1" ] && head -n1 "$1" | grep -q '^http://' && { head -n1 "$1"; return 0; }
    sleep 0.05
  done
  echo "a server did not start: $(cat "$1")" >&2
  exit 1
}

"$server_program" "$data" >"$work/site.log" 2>&1 &
pids+=($!)
origin=$(origin_of "$work/site.log")

# A site behind a bot check: every request answered 403 (the program's hint names the address).
python3 -c '
import http.server, sys
class Refuse(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(403); self.send_header("Content-Length", "0"); self.end_headers()
    def log_message(self, *args): pass
server = http.server.HTTPServer(("127.0.0.1", 0), Refuse)
print("http://127.0.0.1:%d" % server.server_port, flush=True)
server.serve_forever()' >"$work/refusing.log" 2>&1 &
pids+=($!)
refusing=$(origin_of "$work/refusing.log")

unset NO_COLOR CLICOLOR CLICOLOR_FORCE WT_SESSION HOME_OVERRIDE
for lang in javascript rust go python php cpp; do
  export "PRESSBY_SITE_${lang^^}=$origin/$lang"
done
export PRESSBY_COHERE_URL=$origin

# name | extra environment (NAME=VALUE, or empty) | arguments | "cause" when the cause after the address
# is the HTTP library's own words (libcurl tells the port and the milliseconds, WinHTTP does not), so
# standard error is compared up to it
cases=(
  "version||-v"
  "supported languages||--sup"
  "help subcommand||help"
  "help option||--help"
  "long version||--version"
  "list javascript||list javascript"
  "list rust||list rust"
  "list go||list go"
  "list python||list python"
  "list php||list php"
  "list cpp||list cpp"
  "list by alias||list js"
  "unknown option||--no-such-option"
  "unknown language||list cobol"
  "archive without a link: fatal stop|PRESSBY_SITE_RUST=$origin/broken|list rust"
  "missing archive: status 404|PRESSBY_SITE_GO=$origin/no-such-page|list go"
  "refused request: fatal stop and hint|PRESSBY_SITE_PHP=$refusing/php|list php"
  "nothing listening|PRESSBY_SITE_CPP=http://127.0.0.1:9/cpp|list cpp|cause"
  "colour forced|CLICOLOR_FORCE=1|list rust"
)

passed=0
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name extra arguments compare <<<"$entry"
  read -r -a argv <<<"$arguments"
  env_args=()
  [ -n "$extra" ] && env_args=("$extra")
  env "${env_args[@]}" setsid "$linux" "${argv[@]}" </dev/null >"$work/linux.out" 2>"$work/linux.err"
  linux_status=$?
  env "${env_args[@]}" "$wine" "$exe" "${argv[@]}" </dev/null >"$work/windows.out" 2>"$work/windows.err"
  windows_status=$?
  problems=""
  [ "$linux_status" = "$windows_status" ] || problems+=" status $windows_status, not $linux_status;"
  cmp -s "$work/linux.out" "$work/windows.out" || problems+=" standard output differs;"
  if [ "$compare" = cause ]; then
    # "pressby: fatal: Failed to get response: <address>: <cause> at <source>": alike up to the cause.
    sed -i 's|\(127.0.0.1:9/[^ ]*: \).*|\1|' "$work/linux.err" "$work/windows.err"
  fi
  cmp -s "$work/linux.err" "$work/windows.err" || problems+=" standard error differs;"
  if [ -z "$problems" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name:$problems"
    diff <(od -c "$work/linux.out") <(od -c "$work/windows.out") | head -n 10
    diff <(od -c "$work/linux.err") <(od -c "$work/windows.err") | head -n 10
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
