#!/usr/bin/env bash
# Runs the bash completion function on partial command lines and checks the candidates it offers against the
# program's own option lists and the language catalogue.
# usage: completion_bash.sh SOURCE_DIR PRESSBY_BINARY
set -uo pipefail
src=$1 binary=$2
source "$(dirname "$0")/lib.sh"
source "$src/completions/pressby.bash"

langs=$(language_names "$src")
top=$(program_options "$binary")
today=$(program_options "$binary" today)
list=$(program_options "$binary" list)
search=$(program_options "$binary" search)
sync=$(program_options "$binary" sync)
[[ $(wc -w <<<"$langs") == 19 ]] || fail "expected 19 language names in the catalogue, found: $langs"

# check 'LINE' 'EXPECTED': LINE is the command line up to the cursor, split the way bash splits it
# (words at blanks, "=" a word of its own); a trailing blank starts a new, empty word.
check() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"${line//=/ = }"
    if [[ $line == *"=" ]]; then
        :  # "--lang=" leaves "=" as the current word, as bash does
    elif [[ $line == *" " ]]; then
        COMP_WORDS+=("")
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _pressby pressby "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    same_words "${COMPREPLY[*]}" "$expected" ||
        fail "'$line'"$'\n'"  expected: $(sorted_words "$expected")"$'\n'"  got:      $(sorted_words "${COMPREPLY[*]}")"
}

#     partial command line          expected candidates
check 'pressby '                    'list today search sync help'
check 'pressby t'                   'today'
check 'pressby -'                   "$top"
check 'pressby --'                  "$(grep -- '^--' <<<"$top")"
check 'pressby --s'                 '--sup'
check 'pressby -l '                 "$langs"
check 'pressby --lang '             "$langs"
check 'pressby -l r'                'rust rs'
check 'pressby -l c'                'cpp c++'
check 'pressby --lang=ru'           'rust'
check 'pressby --lang='             "$langs"
check 'pressby -l rust '            'list today search sync help'
check 'pressby -l list '            'list today search sync help'
check 'pressby -r -l go -'          "$top"
check 'pressby list '               "$langs"
check 'pressby list P'              'Python Php'
check 'pressby list rust '          ''
check 'pressby list -'              "$list"
check 'pressby today '              "$today"
check 'pressby today -'             "$today"
check 'pressby today --'            "$(grep -- '^--' <<<"$today")"
check 'pressby today -l '           "$langs"
check 'pressby today -l T'          'TypeScript'
check 'pressby today -l go -'       "$today"
check 'pressby -a today -r '        "$today"
check 'pressby help '               'list today search sync help'
check 'pressby help l'              'list'
check 'pressby s'                   'search sync'
check 'pressby search -'            "$search"
check 'pressby search -l '          "$langs"
check 'pressby search gopher '      ''
check 'pressby sync '               "$sync"
check 'pressby sync -l P'           'Python Php'
check 'pressby sync --issues '      ''
check 'pressby sync --issues 5 -'   "$sync"
check 'pressby help list '          ''
check 'pressby bogus '              ''

finish "bash completion: ok"
