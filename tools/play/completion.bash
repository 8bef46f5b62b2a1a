# bash completion for wave-play, installed as
# share/bash-completion/completions/wave-play. The options are read from the
# program's own --help, so that they never fall behind it. After --from,
# --loop, --solo and --mute it offers nothing (they take a time or a
# track's number), elsewhere song files (*.toml) and folders. No process
# substitution: it needs no /dev/fd.

_wave_play()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()
    [[ $program == */* && -x $program ]] || program=wave-play
    case $previous in
    --from | --loop | --solo | --mute)
        return 0
        ;;
    esac
    if [[ $current == -* ]]; then
        # Options are the words of the usage that begin with - or --.
        local options
        options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' \
            | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        return 0
    fi
    local name names
    names=$(compgen -f -- "$current")
    while IFS= read -r name; do
        [[ -n $name ]] && [[ -d $name || ${name,,} == *.toml ]] && COMPREPLY+=("$name")
    done <<<"$names"
}

complete -o filenames -F _wave_play wave-play
