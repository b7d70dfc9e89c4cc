__ovix_active=0
__ovix_prompt_sequence=0
__ovix_paste_checked=0

__ovix_preexec() {
    __ovix_active=1
    builtin printf '\033]133;C\007'
    local fields
    __ovix_encode "${1-}"
    fields=$__ovix_encoded
    __ovix_encode "${PWD-}"
    fields+=";$__ovix_encoded"
    __ovix_encode "${__ovix_host-}"
    __ovix_emit "B;$fields;$__ovix_encoded"
}

# Prompt texts go through prompt expansion (and, with PROMPT_SUBST, through
# parameter and command substitution): '%' and '$' in the report are quoted.
# The result is left in __ovix_quoted.
__ovix_prompt_quote() {
    local text=${1-}
    text=${text//\%/%%}
    if [[ -o promptsubst ]]; then
        text=${text//\\/\\\\}
        text=${text//\$/\\\$}
        text=${text//\`/\\\`}
    fi
    __ovix_quoted=$text
}

# Typed before every command: ";3" leaves what stray input may have opened
# (vi's search reads the main keymap, a named command the command keymap),
# ";2" empties the line and goes back to the keymap lines start in. Neither
# beeps where nothing was open. Bound again after every command, so a
# keymap rebuilt since still has them.
__ovix_discard() {
    BUFFER=
    CURSOR=0
    zle -K main
}

__ovix_bind_keys() {
    builtin zle -N __ovix_discard
    builtin bindkey -M emacs '\e[777;3~' __ovix_discard
    builtin bindkey -M emacs '\e[777;2~' __ovix_discard
    builtin bindkey -M viins '\e[777;3~' vi-cmd-mode
    builtin bindkey -M viins '\e[777;2~' __ovix_discard
    builtin bindkey -M vicmd '\e[777;3~' __ovix_discard
    builtin bindkey -M vicmd '\e[777;2~' __ovix_discard
    builtin bindkey -M command '\e[777;3~' send-break 2>/dev/null
}

__ovix_precmd() {
    local ovix_status=$? ovix_status_ran=${__ovix_active-0}
    [[ "${__ovix_active-}" != 1 ]] || __ovix_emit "D;$ovix_status"
    builtin printf '\033]133;D;%s\007' "$ovix_status"
    __ovix_active=0
    (( ++__ovix_prompt_sequence ))
    # Only a command can change the keymaps: after an empty line the last
    # answer and the last bindings stand.
    if [[ "${__ovix_paste_checked-}" != 1 || "$ovix_status_ran" == 1 ]]; then
        __ovix_capture builtin bindkey -M main '^[[200~' 2>/dev/null
        __ovix_paste_binding=$__ovix_captured
        __ovix_paste_checked=1
        __ovix_keys_bound=0
    fi
    local paste_binding=$__ovix_paste_binding
    if [[ ! -o zle || "$paste_binding" != *' bracketed-paste' ]]; then
        __ovix_encode 'ZLE personalizado sem colagem integrada; use entrada direta no terminal.'
        __ovix_emit "F;$__ovix_encoded"
        return $ovix_status
    fi
    if [[ "${__ovix_keys_bound-}" != 1 ]]; then
        __ovix_bind_keys
        __ovix_keys_bound=1
    fi
    [[ "${PROMPT-}" == "${__ovix_wrapped_prompt-}" ]] || __ovix_user_prompt=${PROMPT-}
    [[ "${RPROMPT-}" == "${__ovix_wrapped_rprompt-}" ]] || __ovix_user_rprompt=${RPROMPT-}
    [[ "${PS2-}" == "${__ovix_wrapped_ps2-}" ]] || __ovix_user_ps2=${PS2-}
    local ready
    __ovix_encode "${PWD-}"
    ready="P;$__ovix_encoded"
    __ovix_encode "${__ovix_host-}"
    __ovix_prompt_quote $'\033]777;OVIX;'"${__ovix_nonce-};$ready;$__ovix_encoded;zsh;$__ovix_prompt_sequence"$'\007'
    ready=$__ovix_quoted
    PROMPT="%{"$'\033]133;A\007'"%}${__ovix_user_prompt-}%{"$'\033]133;B\007'"${ready}%}"
    if [[ -n "${__ovix_user_rprompt-}" ]]; then
        RPROMPT="%{"$'\033]133;P;k=r\007'"%}${__ovix_user_rprompt}%{"$'\033]133;B\007'"%}"
    else
        RPROMPT=
    fi
    local continued
    __ovix_prompt_quote $'\033]777;OVIX;'"${__ovix_nonce-};S"$'\007'
    continued=$__ovix_quoted
    PS2="%{"$'\033]133;P;k=s\007'"${continued}%}${__ovix_user_ps2-}"
    __ovix_wrapped_prompt=$PROMPT
    __ovix_wrapped_rprompt=$RPROMPT
    __ovix_wrapped_ps2=$PS2
    return $ovix_status
}

autoload -Uz add-zsh-hook
add-zsh-hook -d preexec __ovix_preexec 2>/dev/null
add-zsh-hook -d precmd __ovix_precmd 2>/dev/null
add-zsh-hook preexec __ovix_preexec
add-zsh-hook precmd __ovix_precmd
