# bash completion for wave-import, installed as
# share/bash-completion/completions/wave-import. The options are read from
# the program's own --help, so that they never fall behind it. The first
# name offered is a MIDI file (*.mid, *.midi), the second a song file
# (*.toml), and folders everywhere. No process substitution: it needs no
# /dev/fd.

_wave_import_files() # the pattern of the names to offer, the word so far
{
    local name names
    names=$(compgen -f -- "$2")
    while IFS= read -r name; do
        [[ -n $name ]] && [[ -d $name || ${name,,} == $1 ]] && COMPREPLY+=("$name")
    done <<<"$names"
}

_wave_import()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()
    [[ $program == */* && -x $program ]] || program=wave-import
    if [[ $current == -* ]]; then
        local options
        options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' \
            | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        return 0
    fi
    # The names before this one, options left aside.
    local word names=0
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -?* ]] || names=$((names + 1))
    done
    if ((names == 0)); then
        _wave_import_files '*.@(mid|midi)' "$current"
    elif ((names == 1)); then
        _wave_import_files '*.toml' "$current"
    fi
}

complete -o filenames -F _wave_import wave-import
