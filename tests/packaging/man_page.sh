#!/usr/bin/env bash
# The generated man page renders without a warning and documents every option, subcommand and language name.
# usage: man_page.sh SOURCE_DIR PRESSBY_BINARY MAN_PAGE
set -uo pipefail
src=$1 binary=$2 page=$3
source "$(dirname "$0")/lib.sh"

[[ -s $page ]] || { echo "no man page at $page"; exit 1; }
warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed"
[[ -z $warnings ]] || fail "groff -ww reports:"$'\n'"$warnings"
text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/pressby-man.$$") || fail "man -l failed"
warnings=$(cat "${TMPDIR:-/tmp}/pressby-man.$$"); rm -f "${TMPDIR:-/tmp}/pressby-man.$$"
[[ -z $warnings ]] || fail "man --warnings -l reports:"$'\n'"$warnings"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS SUBCOMMANDS LANGUAGES KEYS FILES ENVIRONMENT 'EXIT STATUS' \
    EXAMPLES BUGS; do
    grep -q "^$section\$" <<<"$text" || fail "no section $section"
done
# Every option as an entry of its own ("-l, --lang Language" or "-v"), at its level.
for option in $(program_options "$binary") $(program_options "$binary" today) list today help; do
    grep -qE -- "(^|[[ ,|])$option([], |]|\$)" <<<"$text" || fail "option or subcommand $option is not documented"
done
for name in $(language_names "$src"); do
    grep -qF -- " $name" <<<"$text" || fail "language name $name is missing"
done
for variable in NO_COLOR CLICOLOR CLICOLOR_FORCE WT_SESSION BROWSER PRESSBY_COHERE_URL HOME cohere_token \
    .config/pressby.json; do
    grep -qF -- "$variable" <<<"$text" || fail "$variable is not documented"
done
for status in 0 1 2 101; do
    grep -qE "^       $status\$" <<<"$text" || fail "exit status $status is not documented"
done
grep -qF "$("$binary" -v)" <<<"$text" || fail "the page does not show the program's version line"

finish "man page: ok"
