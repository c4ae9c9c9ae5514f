# Helpers shared by the packaging tests (sourced).

# fail MESSAGE…: reports a failed check and remembers it; finish ends the script.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "${1:-ok}"
}

# The options a command's --help lists, one a line: program_options BINARY [SUBCOMMAND]
program_options() {
    "$1" ${2:+"$2"} --help | grep -oE '^  -[-A-Za-z]+(,--[a-z-]+)?' | tr -d ' ' | tr ',' '\n'
}

# The accepted language names of the catalogue, in its order: language_names SOURCE_DIR
language_names() {
    grep -oE '\{"[^"]+", Lang::' "$1/src/core/lang.cpp" | sed -E 's/^\{"([^"]+)".*/\1/'
}

# same_words "LIST" "LIST": whether two blank-separated lists hold the same words, order and repeats aside.
same_words() {
    local -A a=() b=()
    local word
    for word in $1; do a[$word]=1; done
    for word in $2; do b[$word]=1; done
    ((${#a[@]} == ${#b[@]})) || return 1
    for word in "${!a[@]}"; do [[ -n ${b[$word]:-} ]] || return 1; done
}

# The words of a list, sorted, on one line: for messages.
sorted_words() {
    printf '%s\n' $1 | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' '
}
