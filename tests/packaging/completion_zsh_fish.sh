#!/usr/bin/env bash
# The zsh and fish completions offer the right candidates on partial command lines: zsh's in an interactive
# zsh on a pseudo-terminal (zsh_complete.zsh), fish's through `complete -C`.
# usage: completion_zsh_fish.sh SOURCE_DIR PRESSBY_BINARY
set -uo pipefail
src=$1 binary=$2
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The shells keep history and settings under HOME: give them a throw-away one.
export HOME=$tmp
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

if ! command -v zsh >/dev/null || ! command -v fish >/dev/null; then
    echo "zsh and fish are installed by 'make deps'"
    exit 1
fi

# zsh: the file parses, compinit maps pressby to it, and the function loads.
zsh -n "$src/completions/_pressby" || fail "zsh: _pressby does not parse"
out=$(zsh -f -c "fpath=('$src/completions' \$fpath); autoload -Uz compinit; compinit -u -d '$tmp/zcompdump'
    print -r -- \$_comps[pressby]; autoload +X _pressby && print loaded" 2>&1)
[[ $out == $'_pressby\nloaded' ]] || fail "zsh: the completion does not load: $out"

langs=$(language_names "$src")
top=$(program_options "$binary")
today=$(program_options "$binary" today)
list=$(program_options "$binary" list)
sync=$(program_options "$binary" sync)

# zsh: a table of command lines, completed in an interactive zsh on a pseudo-terminal.
lines=() expected=()
check() { lines+=("$1") expected+=("$2"); }
#     partial command line          expected candidates
check 'pressby '                    'list today search sync help'
check 'pressby -'                   "$top"
check 'pressby -l '                 "$langs"
check 'pressby -l r'                'rust rs'
check 'pressby -l rust '            'list today search sync help'
check 'pressby today -'             "$today"
check 'pressby -a today -l c'       'cpp c++'
check 'pressby list '               "$langs"
check 'pressby list P'              'Python Php'
check 'pressby list rust '          "$list"
check 'pressby sync -'              "$sync"
check 'pressby search -l r'         'rust rs'
check 'pressby help '               'list today search sync help'
mapfile -t got < <(zsh -f "$(dirname "$0")/zsh_complete.zsh" "$src/completions" "${lines[@]}")
((${#got[@]} == ${#lines[@]})) || fail "zsh answered ${#got[@]} of ${#lines[@]} command lines"
for i in "${!lines[@]}"; do
    same_words "${got[i]:-}" "${expected[i]}" ||
        fail "zsh: '${lines[i]}'"$'\n'"  expected: $(sorted_words "${expected[i]}")"$'\n'"  got:      $(sorted_words "${got[i]:-}")"
done

# fish: loads without a message, then a table of command lines and their candidates.
out=$(fish --no-config -c "source '$src/completions/pressby.fish'" 2>&1)
[[ -z $out ]] || fail "fish: loading printed: $out"

# fish: a table of command lines, answered by `complete -C`.
lines=() expected=()
#     partial command line          expected candidates (fish matches lower-case input without regard to case)
check 'pressby '                    'list today search sync help'
check 'pressby -'                   "$top"
check 'pressby -l '                 "$langs"
check 'pressby -l rust '            'list today search sync help'
check 'pressby today -'             "$today"
check 'pressby today -l C'          'Cpp'
check 'pressby -a today -'          "$today"
check 'pressby list '               "$langs"
check 'pressby list rust '          ''
check 'pressby sync -l C'           'Cpp'
check 'pressby help '               'list today search sync help'
check 'pressby help list '          ''

# One fish answers every line, each answer ended by a line "@end".
mapfile -t got < <(fish --no-config -c 'source $argv[1]; for line in $argv[2..-1]; complete -C $line; echo @end; end' \
    "$src/completions/pressby.fish" "${lines[@]}" | cut -f1 | awk '/^@end$/ { print ""; next } { printf "%s ", $0 }')
((${#got[@]} == ${#lines[@]})) || fail "fish answered ${#got[@]} of ${#lines[@]} command lines"
for i in "${!lines[@]}"; do
    same_words "${got[i]:-}" "${expected[i]}" ||
        fail "fish: '${lines[i]}'"$'\n'"  expected: $(sorted_words "${expected[i]}")"$'\n'"  got:      $(sorted_words "${got[i]:-}")"
done

finish "zsh and fish completions: ok"
