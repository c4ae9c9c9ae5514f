# fish completion for pressby. Options of pressby itself come before the subcommand; after it only the
# subcommand's own.

# Prints the subcommand on the command line (skipping the value of -l/--lang), or fails when there is none.
function __pressby_subcommand
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l skip 0
    for token in $tokens
        if test $skip = 1
            set skip 0
            continue
        end
        switch $token
            case -l --lang --issues
                set skip 1
            case '-*'
            case '*'
                echo $token
                return 0
        end
    end
    return 1
end

# Succeeds when the command line has no subcommand yet.
function __pressby_at_top
    not __pressby_subcommand >/dev/null
end

# Succeeds when the subcommand is $argv[1] and no word has followed it yet.
function __pressby_first_argument_of
    set -l sub (__pressby_subcommand); or return 1
    test "$sub" = $argv[1]; or return 1
    set -l tokens (commandline -opc)
    set -l seen 0
    for token in $tokens
        if test $seen = 1
            string match -q -- '-*' $token; or return 1
        else if test "$token" = $argv[1]
            set seen 1
        end
    end
    return 0
end

function __pressby_in
    test (__pressby_subcommand) = $argv[1] 2>/dev/null
end

set -l __pressby_langs JavaScript javascript TypeScript typescript js ts Rust rust rs Go go Python python py Php php Cpp cpp c++

complete -c pressby -f

complete -c pressby -n __pressby_at_top -s l -l lang -x -a "$__pressby_langs" -d 'Choose a lang for the news'
complete -c pressby -n __pressby_at_top -s v -d 'Show pressby version'
complete -c pressby -n __pressby_at_top -l sup -d 'Show lang supported'
complete -c pressby -n __pressby_at_top -s a -l all -d 'Check all news in the history of langs'
complete -c pressby -n __pressby_at_top -s r -l resume -d 'Resume the new selected by IA technology'
complete -c pressby -n __pressby_at_top -l offline -d 'Read only stored pages; make no request'
complete -c pressby -n __pressby_at_top -s V -l version -d 'Display program version information and exit'
complete -c pressby -s h -l help -d 'Print this help message and exit'

complete -c pressby -n __pressby_at_top -a list -d 'list latest news of a lang'
complete -c pressby -n __pressby_at_top -a today -d 'Check the latest news'
complete -c pressby -n __pressby_at_top -a search -d 'Search the titles and links of every story seen before'
complete -c pressby -n __pressby_at_top -a sync -d 'Store the newest issues, their stories and pages'
complete -c pressby -n __pressby_at_top -a help -d 'Print this message or the help of the given subcommand(s)'

complete -c pressby -n '__pressby_in today' -s l -l lang -x -a "$__pressby_langs" -d 'Lang of the news'
complete -c pressby -n '__pressby_in today' -s r -d 'Resume the new selected by IA technology'

complete -c pressby -n '__pressby_first_argument_of list' -a "$__pressby_langs" -d 'Language to search news'
complete -c pressby -n '__pressby_in search' -s l -l lang -x -a "$__pressby_langs" -d "Only this lang's stories"
complete -c pressby -n '__pressby_in sync' -s l -l lang -x -a "$__pressby_langs" -d 'Only this lang'
complete -c pressby -n '__pressby_in sync' -l issues -x -d 'How many of the newest issues (default 10, at most 200)'
complete -c pressby -n '__pressby_in sync' -l no-pages -d "Store the issues' stories, not their pages"

complete -c pressby -n '__pressby_first_argument_of help' -a 'list today search sync help'
