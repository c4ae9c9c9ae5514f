#!/usr/bin/env bash
# Builds targets for `make run` and `make demo` without burying the program's output: nothing at all when they
# are up to date, one short progress line while something compiles (redrawn in place and erased on a terminal),
# and the whole build log when the build fails.
# usage: quiet_build.sh BUILD_DIR JOBS TARGET...
set -uo pipefail
build=$1 jobs=$2
shift 2
log=$(mktemp)
trap 'rm -f "$log"' EXIT

tty=0
[ -t 2 ] && tty=1
shown=0
progress() {  # progress LINE: the build's "[ 42%] Building CXX object …" lines become one short line
    local percent=""
    if [[ $1 =~ ^\[\ *([0-9]+%)\] ]]; then percent=" ${BASH_REMATCH[1]}"; fi
    if [[ $1 =~ ^\[([0-9]+)/([0-9]+)\] ]]; then percent=" $((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))%"; fi
    if ((tty)); then
        printf '\r\033[Kbuilding %s…%s' "$targets" "$percent" >&2
    elif ((!shown)); then
        printf 'building %s\n' "$targets" >&2
    fi
    shown=1
}
targets="$*"

cmake --build "$build" -j "$jobs" --target "$@" 2>&1 | {
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case $line in
            *"Building "* | *"Linking "* | *"Generating "* | *"Re-running CMake"*) progress "$line" ;;
        esac
    done
    ((shown && tty)) && printf '\r\033[K' >&2
    true
}
status=${PIPESTATUS[0]}
if ((status != 0)); then
    cat "$log" >&2
    echo "build failed: $targets" >&2
fi
exit "$status"
