__ovix_active=0
__ovix_prompt_sequence=0
__ovix_paste_checked=0
__ovix_keys_bound=0
unset __ovix_place_ready __ovix_folder_value __ovix_host_value __ovix_report_key
# Made here, at the top level, and kept as they are: the functions that set
# them later then warn of no new global under WARN_CREATE_GLOBAL.
__ovix_captured=${__ovix_captured-}
__ovix_quoted=${__ovix_quoted-}
__ovix_paste_binding=${__ovix_paste_binding-}
__ovix_keys_expected=${__ovix_keys_expected-}
__ovix_user_prompt=${__ovix_user_prompt-}
__ovix_user_rprompt=${__ovix_user_rprompt-}
__ovix_user_ps2=${__ovix_user_ps2-}
__ovix_wrapped_prompt=${__ovix_wrapped_prompt-}
__ovix_wrapped_rprompt=${__ovix_wrapped_rprompt-}
__ovix_wrapped_ps2=${__ovix_wrapped_ps2-}

# Every shell function called costs zsh a fresh memory heap, so the reports
# of each command are written here and not through __ovix_emit, and the
# callers below first check inline whether there is any work to call for.

# Sets __ovix_place to the folder's and the host's Base64 as the reports
# carry them, "folder;host". Each is encoded again only when its value
# differs by a byte from the one last encoded: a prompt in the same folder
# costs no encoding. A value is forgotten before its encoding changes, so an
# interrupted update never pairs a value with another's encoding.
__ovix_encode_place() {
    unset __ovix_place_ready
    if [[ -z "${__ovix_folder_value+set}" || "${PWD-}" != "$__ovix_folder_value" ]]; then
        unset __ovix_folder_value
        __ovix_encode "${PWD-}"
        typeset -g __ovix_folder_encoded="$__ovix_encoded"
        typeset -g __ovix_folder_value="${PWD-}"
    fi
    if [[ -z "${__ovix_host_value+set}" || "${__ovix_host-}" != "$__ovix_host_value" ]]; then
        unset __ovix_host_value
        __ovix_encode "${__ovix_host-}"
        typeset -g __ovix_host_encoded="$__ovix_encoded"
        typeset -g __ovix_host_value="${__ovix_host-}"
    fi
    typeset -g __ovix_place="$__ovix_folder_encoded;$__ovix_host_encoded"
    typeset -g __ovix_place_ready=1
}

__ovix_preexec() {
    __ovix_active=1
    [[ "${__ovix_place_ready-}" == 1 && "${PWD-}" == "${__ovix_folder_value-}" \
        && "${__ovix_host-}" == "${__ovix_host_value-}" ]] || __ovix_encode_place
    __ovix_encode "${1-}"
    builtin printf '\033]133;C\007\033]777;OVIX;%s;%s\007' "${__ovix_nonce-}" "B;$__ovix_encoded;$__ovix_place"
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
# beeps where nothing was open. Bound again after a command that changed
# them, so a keymap rebuilt since still has them.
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

# What the checks after a command read, in one capture: the main keymap's
# bracketed-paste key, a line holding \1 alone (bindkey writes control
# characters as ^X), then every key with the private prefix in each keymap
# __ovix_bind_keys binds, each line naming its keymap.
__ovix_key_state() {
    builtin bindkey -M main '^[[200~'
    builtin printf '\1\n'
    builtin bindkey -L -M emacs -p '\e[777;'
    builtin bindkey -L -M viins -p '\e[777;'
    builtin bindkey -L -M vicmd -p '\e[777;'
    builtin bindkey -L -M command -p '\e[777;'
}

__ovix_precmd() {
    local ovix_status=$? ovix_status_ran=${__ovix_active-0}
    if [[ "${__ovix_active-}" == 1 ]]; then
        builtin printf '\033]777;OVIX;%s;%s\007\033]133;D;%s\007' "${__ovix_nonce-}" "D;$ovix_status" "$ovix_status"
    else
        builtin printf '\033]133;D;%s\007' "$ovix_status"
    fi
    __ovix_active=0
    (( ++__ovix_prompt_sequence ))
    # Only a command can change the keymaps or the widgets: after an empty
    # line the last answer and the last bindings stand. The private keys are
    # bound again only when they differ from what the last binding left.
    local keys_read=0
    if [[ "${__ovix_paste_checked-}" != 1 || "$ovix_status_ran" == 1 ]]; then
        __ovix_capture __ovix_key_state 2>/dev/null
        __ovix_paste_binding=${__ovix_captured%%$'\n\1'*}
        [[ "${__ovix_captured#*$'\1'}" == "${__ovix_keys_expected-}" ]] || __ovix_keys_bound=0
        __ovix_paste_checked=1
        keys_read=1
    fi
    local paste_binding=$__ovix_paste_binding
    if [[ ! -o zle || "$paste_binding" != *' bracketed-paste' ]]; then
        __ovix_encode 'ZLE personalizado sem colagem integrada; use entrada direta no terminal.'
        __ovix_emit "F;$__ovix_encoded"
        return $ovix_status
    fi
    if [[ "${__ovix_keys_bound-}" != 1 ]]; then
        __ovix_bind_keys
        __ovix_capture __ovix_key_state 2>/dev/null
        __ovix_keys_expected=${__ovix_captured#*$'\1'}
        __ovix_keys_bound=1
    elif [[ "$keys_read" == 1 ]]; then
        # A command may have removed or replaced the widget the keys name.
        builtin zle -N __ovix_discard
    fi
    [[ "${PROMPT-}" == "${__ovix_wrapped_prompt-}" ]] || __ovix_user_prompt=${PROMPT-}
    [[ "${RPROMPT-}" == "${__ovix_wrapped_rprompt-}" ]] || __ovix_user_rprompt=${RPROMPT-}
    [[ "${PS2-}" == "${__ovix_wrapped_ps2-}" ]] || __ovix_user_ps2=${PS2-}
    [[ "${__ovix_place_ready-}" == 1 && "${PWD-}" == "${__ovix_folder_value-}" \
        && "${__ovix_host-}" == "${__ovix_host_value-}" ]] || __ovix_encode_place
    # The reports' start, up to the nonce, is the only part that may need
    # quoting (the rest is Base64, digits and fixed words): quoted again
    # only when the nonce or PROMPT_SUBST changed.
    local report_key="${__ovix_nonce-};0"
    [[ ! -o promptsubst ]] || report_key="${__ovix_nonce-};1"
    if [[ -z "${__ovix_report_key+set}" || "$report_key" != "$__ovix_report_key" ]]; then
        unset __ovix_report_key
        __ovix_prompt_quote $'\033]777;OVIX;'"${__ovix_nonce-};"
        typeset -g __ovix_report_start="$__ovix_quoted"
        typeset -g __ovix_report_key="$report_key"
    fi
    local ready="$__ovix_report_start""P;$__ovix_place;zsh;$__ovix_prompt_sequence"$'\007'
    PROMPT="%{"$'\033]133;A\007'"%}${__ovix_user_prompt-}%{"$'\033]133;B\007'"${ready}%}"
    if [[ -n "${__ovix_user_rprompt-}" ]]; then
        RPROMPT="%{"$'\033]133;P;k=r\007'"%}${__ovix_user_rprompt}%{"$'\033]133;B\007'"%}"
    else
        RPROMPT=
    fi
    PS2="%{"$'\033]133;P;k=s\007'"${__ovix_report_start}S"$'\007'"%}${__ovix_user_ps2-}"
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
