# bash completion for genzov, zovdump and zovlint.
#
# Installed once for each program under share/bash-completion/completions, where
# bash-completion loads it the first time one of them is completed; it may also be
# sourced by hand. It needs nothing from bash-completion itself.

# Adds to COMPREPLY the directories and the files matching the pattern $2 (all
# files when empty) whose names begin with $1, each with the prefix $3 before it.
_genzov_paths() {
    local word=$1 pattern=$2 prefix=$3 name
    local IFS=$'\n'
    local -a names
    names=($(compgen -d -S / -- "$word"))
    if [[ -n $pattern ]]; then
        names+=($(compgen -f -X "!$pattern" -- "$word"))
    else
        names+=($(compgen -f -- "$word"))
    fi
    for name in "${names[@]}"; do
        # A folder is listed by both; keep its form with the separator.
        [[ $name != */ && -d $name ]] && continue
        COMPREPLY+=("$prefix$(printf '%q' "$name")")
    done
    # A folder goes on to its contents, so no space after it.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
    return 0
}

# genzov [-oOutputFile] [SourceFiles ...]: the output path is part of the option's
# argument, and options may begin with '/' as well as '-'.
_genzov() {
    local word=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    case $word in
        [-/][oO]*) _genzov_paths "${word:2}" '*.[zZ][oO][vV]' "${word:0:2}" ;;
        -*) COMPREPLY=($(compgen -W '-o -h -sd -sw' -- "$word")) ;;
        *) _genzov_paths "$word" '' '' ;;
    esac
}

_zovdump() {
    local word=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]} i
    COMPREPLY=()
    # The key after --get is the user's to name.
    [[ $COMP_CWORD -gt 1 && $previous == --get ]] && return 0
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _genzov_paths "$word" '*.[zZ][oO][vV]' ''
            return 0
        fi
    done
    case $word in
        -*) COMPREPLY=($(compgen -W '-c --check -i --info --json --get -h --help --version --' -- "$word")) ;;
        *) _genzov_paths "$word" '*.[zZ][oO][vV]' '' ;;
    esac
}

_zovlint() {
    local word=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if [[ $COMP_CWORD -gt 1 ]]; then
        case $previous in
            -f)
                COMPREPLY=($(compgen -W 'gcc msvc json' -- "$word"))
                return 0
                ;;
            -W)
                # The checks' names, as the program lists them (first word of a line).
                COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" --list-checks 2>/dev/null | awk '{ print $1 }')" \
                    -- "$word"))
                return 0
                ;;
        esac
    fi
    case $word in
        --encoding=*) ;;
        -*)
            COMPREPLY=($(compgen -W '-f -W -Wno- -Werror --list-checks -h --help --version --encoding=' -- "$word"))
            [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[-=] ]] && compopt -o nospace 2>/dev/null
            ;;
        *) _genzov_paths "$word" '' '' ;;
    esac
    return 0
}

complete -F _genzov genzov
complete -F _zovdump zovdump
complete -F _zovlint zovlint
