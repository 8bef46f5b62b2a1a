# bash completion for wave-export, installed as
# share/bash-completion/completions/wave-export. The options are read from
# the program's own --help, so that they never fall behind it. After --song
# it offers song files (*.toml), elsewhere sound files (*.wav, *.flac), and
# folders everywhere. No process substitution: it needs no /dev/fd.

_wave_export_files() # the pattern of the names to offer, the word so far
{
    local name names
    names=$(compgen -f -- "$2")
    while IFS= read -r name; do
        [[ -n $name ]] && [[ -d $name || ${name,,} == $1 ]] && COMPREPLY+=("$name")
    done <<<"$names"
}

_wave_export()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()
    [[ $program == */* && -x $program ]] || program=wave-export
    if [[ $previous == --song ]]; then
        _wave_export_files '*.toml' "$current"
    elif [[ $current == -* ]]; then
        # Options are the words of the usage that begin with - or --.
        local options
        options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' \
            | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    else
        _wave_export_files '*.@(wav|flac)' "$current"
    fi
}

complete -o filenames -F _wave_export wave-export
