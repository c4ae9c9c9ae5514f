# bash completion for pressby                                    -*- shell-script -*-
# Options of pressby itself come before the subcommand; after it only the subcommand's own.

_pressby() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local langs="JavaScript javascript TypeScript typescript js ts Rust rust rs Go go Python python py Php php Cpp cpp c++"
    local top_opts="-l --lang -v --sup -a --all -r --resume --offline -h --help -V --version"
    local subcommands="list today search sync help"
    COMPREPLY=()

    # --lang=VALUE: bash splits the word at "=".
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cur=""
    elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    # Find the subcommand and count the positional words after it, skipping the values of -l/--lang and
    # --issues.
    local sub="" positionals=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -l | --lang | --issues)
                if [[ ${COMP_WORDS[i+1]} == "=" ]]; then ((i += 2)); else ((i++)); fi
                ;;
            -*) ;;
            =) ;;
            *)
                if [[ -z $sub ]]; then
                    case $word in
                        list | today | search | sync | help) sub=$word ;;
                        *) return 0 ;; # not a subcommand: nothing to offer
                    esac
                else
                    ((positionals++))
                fi
                ;;
        esac
    done

    case $prev in
        -l | --lang)
            if [[ -z $sub || $sub == today || $sub == search || $sub == sync ]]; then
                COMPREPLY=($(compgen -W "$langs" -- "$cur"))
                return 0
            fi
            ;;
        --issues)
            [[ $sub == sync ]] && return 0 # a number: nothing to offer
            ;;
    esac

    case $sub in
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$top_opts" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
            fi
            ;;
        today)
            COMPREPLY=($(compgen -W "-l --lang -r -h --help" -- "$cur"))
            ;;
        search)
            # The query is the user's own words; only the options are offered.
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W "-l --lang -h --help" -- "$cur"))
            ;;
        sync)
            COMPREPLY=($(compgen -W "-l --lang --issues --no-pages -h --help" -- "$cur"))
            ;;
        list)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help" -- "$cur"))
            elif ((positionals == 0)); then
                COMPREPLY=($(compgen -W "$langs" -- "$cur"))
            fi
            ;;
        help)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help" -- "$cur"))
            elif ((positionals == 0)); then
                COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
            fi
            ;;
    esac
    return 0
}
complete -F _pressby pressby
