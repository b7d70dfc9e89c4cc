    # Keep the user's history policy; a line that stays out of the history
    # is reported without its text.
    __bp_adjust_histcontrol() { :; }
    __ovix_allow_preexec_install() {
        local trap=
        if [ -n "${__ovix_scratch-}" ] && { builtin trap -p DEBUG >| "$__ovix_scratch"; } 2>/dev/null; then
            IFS= builtin read -r -d '' trap < "$__ovix_scratch" || :
        else
            trap=$(builtin trap -p DEBUG)
        fi
        if [ -n "$trap" ]; then
            __ovix_blocked=1
            if (( BASH_VERSINFO[0] > 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] >= 1) )); then
                PROMPT_COMMAND=("${__ovix_original_prompt_commands[@]}")
            else
                PROMPT_COMMAND=${__ovix_original_prompt_commands[0]-}
            fi
            __ovix_encode 'DEBUG existente: configuração preservada; use entrada direta no terminal.'
            __ovix_emit "F;$__ovix_encoded"
            return 1
        fi
        return 0
    }
    declare -ft __ovix_allow_preexec_install
fi

__ovix_active=0
__ovix_pending=0
__ovix_prompt_id=0
__ovix_ran=1
__ovix_readline_ready=${__ovix_readline_ready:-0}
unset __ovix_place_ready __ovix_folder_value __ovix_host_value

# Sets __ovix_place to the folder's and the host's Base64 as the reports
# carry them, "folder;host". Each is encoded again only when its value
# differs by a byte from the one last encoded: a prompt in the same folder
# costs no encoding. A value is forgotten before its encoding changes, so an
# interrupted update never pairs a value with another's encoding. Values are
# compared by test, byte for byte: [[ == ]] ignores case under nocasematch.
__ovix_encode_place() {
    if [[ "${__ovix_place_ready-}" == 1 ]] && builtin test "${PWD-}" = "${__ovix_folder_value-}" \
        && builtin test "${__ovix_host-}" = "${__ovix_host_value-}"; then
        return 0
    fi
    unset __ovix_place_ready
    if [[ -z "${__ovix_folder_value+set}" ]] || builtin test "${PWD-}" != "$__ovix_folder_value"; then
        unset __ovix_folder_value
        __ovix_encode "${PWD-}"
        __ovix_folder_encoded=$__ovix_encoded
        __ovix_folder_value=${PWD-}
    fi
    if [[ -z "${__ovix_host_value+set}" ]] || builtin test "${__ovix_host-}" != "$__ovix_host_value"; then
        unset __ovix_host_value
        __ovix_encode "${__ovix_host-}"
        __ovix_host_encoded=$__ovix_encoded
        __ovix_host_value=${__ovix_host-}
    fi
    __ovix_place="$__ovix_folder_encoded;$__ovix_host_encoded"
    __ovix_place_ready=1
}

# Every binding of the three keymaps, one listing after another.
__ovix_readline_listings() {
    local keymap option
    for keymap in emacs-standard vi-insert vi-command; do
        for option in -p -s -X; do
            builtin bind -m "$keymap" "$option" || return 1
        done
    done
}

# The listings are long: read in one capture and matched byte by byte (in
# the C locale) they take a fraction of the time.
__ovix_readline_setup() {
    [[ -o emacs || -o vi ]] || return 1
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    local keymap
    __ovix_capture __ovix_readline_listings 2>/dev/null || return 1
    case $__ovix_captured in
        *'"\e[777;'* | *'"\M-[777;'*) return 1 ;;
    esac
    for keymap in emacs-standard vi-insert vi-command; do
        builtin bind -m "$keymap" '"\e[777;1~": quoted-insert' 2>/dev/null || return 1
    done
    # Typed before every command: ";3" (whose C-g leaves the searches that
    # stray input can open: they read keys without the keymaps), then ";2",
    # each leaving an empty line in insert mode. ";4" is the way there from
    # vi's command mode.
    builtin bind -m emacs-standard '"\e[777;2~": kill-whole-line' 2>/dev/null \
        && builtin bind -m emacs-standard '"\e[777;3\C-g~": kill-whole-line' 2>/dev/null \
        && builtin bind -m vi-insert '"\e[777;2~": kill-whole-line' 2>/dev/null \
        && builtin bind -m vi-insert '"\e[777;3\C-g~": kill-whole-line' 2>/dev/null \
        && builtin bind -m vi-command '"\e[777;4~": vi-insertion-mode' 2>/dev/null \
        && builtin bind -m vi-command '"\e[777;2~": "\e[777;4~\e[777;2~"' 2>/dev/null \
        && builtin bind -m vi-command '"\e[777;3\C-g~": "\e[777;4~\e[777;2~"' 2>/dev/null \
        || return 1
    __ovix_readline_ready=1
}

# Whether the listing `$1` binds the private key `$2` (what follows its
# "\e[" or "\M-[") to `$3`.
__ovix_readline_bound() {
    case $1 in
        *"\"\\e[$2\": $3"* | *"\"\\M-[$2\": $3"*) return 0 ;;
    esac
    return 1
}

# What the checks ask readline, in one capture: a separate read for each
# answer would cost more than the answers. Each answer is followed by a
# line holding \1 alone, which no listing holds (keys are written escaped).
__ovix_readline_answers() {
    local keymap status=0
    for keymap in emacs-standard vi-insert vi-command; do
        builtin bind -m "$keymap" -q quoted-insert || status=1
        builtin printf '\1\n'
        if [[ $keymap == vi-command ]]; then
            builtin bind -m "$keymap" -q vi-insertion-mode || status=1
            builtin printf '\1\n'
            builtin bind -m "$keymap" -s || status=1
        else
            builtin bind -m "$keymap" -q kill-whole-line || status=1
        fi
        builtin printf '\1\n'
    done
    return "$status"
}

# Whether readline's answer `$2` says the function `$3` is bound in keymap
# `$1` to each of the private keys that follow. Readline names just the
# first five keys; then the keymap's whole listing is read.
__ovix_readline_listed() {
    local keymap=$1 listing=$2 function=$3 key
    shift 3
    if [[ $listing == *'...' ]]; then
        __ovix_capture builtin bind -m "$keymap" -p 2>/dev/null || return 1
        for key; do
            __ovix_readline_bound "$__ovix_captured" "$key" "$function" || return 1
        done
        return 0
    fi
    for key; do
        case $listing in
            *"\"\\e[$key\""* | *"\"\\M-[$key\""*) ;;
            *) return 1 ;;
        esac
    done
}

# Whether the private keys are bound as __ovix_readline_setup left them.
# Readline's answers stay the same as long as the bindings do: answers equal
# to the last ones found valid need no reading (the reading costs more than
# asking). Answers cut short ("...") are read every time, since a change
# past the cut would not show.
__ovix_readline_valid() {
    [[ -o emacs || -o vi ]] || return 1
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    __ovix_capture __ovix_readline_answers 2>/dev/null || return 1
    [[ -z "${__ovix_readline_answered-}" ]] || builtin test "$__ovix_captured" != "$__ovix_readline_answered" \
        || return 0
    local answers=$__ovix_captured
    __ovix_readline_read "$answers" || return 1
    [[ "$answers" == *'...'* ]] || __ovix_readline_answered=$answers
}

# Reads readline's answers `$1` (see __ovix_readline_answers).
__ovix_readline_read() {
    local rest=$1$'\n' part
    local -a answer=()
    while [[ $rest == *$'\1\n'* ]]; do
        part=${rest%%$'\1\n'*}
        answer+=("${part%$'\n'}")
        rest=${rest#*$'\1\n'}
    done
    (( ${#answer[@]} == 7 )) || return 1
    __ovix_readline_listed emacs-standard "${answer[0]}" quoted-insert '777;1~' \
        && __ovix_readline_listed emacs-standard "${answer[1]}" kill-whole-line '777;2~' '777;3\C-g~' \
        && __ovix_readline_listed vi-insert "${answer[2]}" quoted-insert '777;1~' \
        && __ovix_readline_listed vi-insert "${answer[3]}" kill-whole-line '777;2~' '777;3\C-g~' \
        && __ovix_readline_listed vi-command "${answer[4]}" quoted-insert '777;1~' \
        && __ovix_readline_listed vi-command "${answer[5]}" vi-insertion-mode '777;4~' \
        && __ovix_readline_bound "${answer[6]}" '777;2~' '"\e[777;4~\e[777;2~"' \
        && __ovix_readline_bound "${answer[6]}" '777;3\C-g~' '"\e[777;4~\e[777;2~"'
}

# The newest history entry as "history 1" prints it, in __ovix_captured.
__ovix_history_entry() {
    local HISTTIMEFORMAT=
    __ovix_capture builtin history 1 || :
}

# The number and text of the newest history entry; `$1`, when given, is
# that entry as just read.
__ovix_read_history() {
    __ovix_history_number=
    __ovix_history_command=' '
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    local entry
    if (( $# > 0 )); then
        entry=$1
    else
        __ovix_history_entry
        entry=$__ovix_captured
    fi
    if [[ $entry =~ ^[[:space:]]*([0-9]+)[\ *]\  ]]; then
        __ovix_history_number=${BASH_REMATCH[1]}
        __ovix_history_command=${entry:${#BASH_REMATCH[0]}}
    fi
}

# Writes the command's start; `$1`, when given, is the newest history entry
# as just read. The reports are built in the C locale: each switch of
# locale costs more than the work it serves, so it is made once here.
__ovix_began() {
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    __ovix_read_history "$@"
    local command=$__ovix_history_command
    [[ "$__ovix_history_number" != "${__ovix_previous_number-}" ]] || command=' '
    # PS0 wrote the mark already when it flagged the line.
    if [[ "${__ovix_pending-}" == 1 ]]; then
        __ovix_pending=0
    else
        builtin printf '\033]133;C\007'
    fi
    __ovix_encode_place
    __ovix_encode "$command"
    __ovix_emit "B;$__ovix_encoded;$__ovix_place"
}

# Run by the DEBUG trap before the line's first command (or, for a line
# whose commands it never sees, before the first prompt command).
__ovix_preexec() {
    [[ "${__ovix_active-}" != 1 ]] || return 0
    __ovix_active=1
    # The hook library has just read the entry.
    __ovix_began "${__bp_history_entry-}"
}

__ovix_complete() {
    local status=$?
    # A line PS0 flagged that no DEBUG trap reported (the user removed it).
    if [[ "${__ovix_pending-}" == 1 && "${__ovix_active-}" != 1 ]]; then
        __ovix_active=1
        __ovix_began
    fi
    if [[ "${__ovix_active-}" == 1 ]]; then
        builtin printf '\033]133;D;%s\007' "$status"
        __ovix_emit "D;$status"
        __ovix_ran=1
    fi
    __ovix_active=0
    __ovix_pending=0
    return "$status"
}

__ovix_prepare_prompt() {
    local status=${__bp_last_ret_value:-0}
    # A failing prompt command would end a shell with errexit (set -e).
    [[ $- != *e* ]] || status=0
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    [[ "${__ovix_blocked-}" != 1 ]] || return "$status"
    [[ "${PS1-}" == "${__ovix_wrapped_ps1-}" ]] || __ovix_user_ps1=${PS1-}
    [[ "${PS2-}" == "${__ovix_wrapped_ps2-}" ]] || __ovix_user_ps2=${PS2-}
    [[ "${PS0-}" == "${__ovix_wrapped_ps0-}" ]] || __ovix_user_ps0=${PS0-}
    # bash 4.4 and later expand PS0 once a line is read and before it runs,
    # for every line: it writes the mark that the output starts, before a
    # subshell's output too, and its subscript flags the line, so that the
    # next DEBUG trap reports it whatever its first command is (the trap
    # never sees a subshell's or a function definition's). Only expansions:
    # a command substitution here would cost a subshell per line.
    if (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )) \
        && builtin shopt -q promptvars; then
        PS0='\e]133;C\a${__ovix_ps0[__bp_line_read=__ovix_pending=1]-}'${__ovix_user_ps0-}
    else
        PS0=${__ovix_user_ps0-}
    fi
    __ovix_wrapped_ps0=$PS0
    if [[ "$__ovix_readline_ready" != 1 ]] && ! __ovix_readline_setup; then
        __ovix_blocked=1
        __ovix_encode 'Readline personalizado sem entrada nativa segura; use entrada direta no terminal.'
        __ovix_emit "F;$__ovix_encoded"
        return "$status"
    fi
    # Only a command can change the bindings or the history: after an empty
    # line both are as the last prompt left them.
    local ran=${__ovix_ran-1}
    [[ "${HISTCMD-}" == "${__ovix_seen_histcmd-}" ]] || ran=1
    __ovix_ran=0
    if [[ "$ran" == 1 ]] && ! __ovix_readline_valid; then
        __ovix_blocked=1
        PS1=${__ovix_user_ps1-}
        PS2=${__ovix_user_ps2-}
        __ovix_encode 'Atalho privado de Readline alterado; use entrada direta no terminal.'
        __ovix_emit "F;$__ovix_encoded"
        return "$status"
    fi
    __ovix_prompt_id=$((__ovix_prompt_id + 1))
    local ready
    __ovix_encode_place
    ready=$'\033]777;OVIX;'"${__ovix_nonce-};P;$__ovix_place;bash;$__ovix_prompt_id"$'\007'
    # The report goes into PS1 as \e and \a so the prompt's own decoding
    # turns it back into bytes; its fields are Base64 and the nonce is ours.
    ready=${ready//$'\033'/\\e}
    ready=${ready//$'\007'/\\a}
    PS1="\[\e]133;A\a\]${__ovix_user_ps1-}\[\e]133;B\a\]\[${ready}\]"
    local continued
    continued=$'\033]777;OVIX;'"${__ovix_nonce-};S"$'\007'
    continued=${continued//$'\033'/\\e}
    continued=${continued//$'\007'/\\a}
    PS2="\[\e]133;P;k=s\a\]\[${continued}\]${__ovix_user_ps2-}"
    __ovix_wrapped_ps1=$PS1
    __ovix_wrapped_ps2=$PS2
    if [[ "$ran" == 1 ]]; then
        # A command may have set an EXIT trap over the one that removes a
        # scratch file this shell made itself.
        [[ "${__ovix_scratch_owned-}" != 1 ]] || __ovix_chain_exit_trap
        # Between commands bash 5.1 and later number the next line HISTCMD,
        # one past the newest entry, whatever the command did to the
        # history; elsewhere (or with HISTCMD unset) the entry is read.
        if (( BASH_VERSINFO[0] > 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] >= 1) )) \
            && [[ "${HISTCMD-}" =~ ^[1-9][0-9]*$ ]]; then
            __ovix_previous_number=$((HISTCMD - 1))
            (( __ovix_previous_number > 0 )) || __ovix_previous_number=
        else
            __ovix_read_history
            __ovix_previous_number=$__ovix_history_number
        fi
        __ovix_seen_histcmd=${HISTCMD-}
    fi
    __bp_interactive_mode force
    return "$status"
}

if [[ -z "${__ovix_bash_installed-}" ]]; then
    precmd_functions=(__ovix_complete "${precmd_functions[@]}")
    preexec_functions+=(__ovix_preexec)
    if (( BASH_VERSINFO[0] > 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] >= 1) )); then
        PROMPT_COMMAND+=(__ovix_prepare_prompt)
    else
        PROMPT_COMMAND=${PROMPT_COMMAND:+$PROMPT_COMMAND$'\n'}__ovix_prepare_prompt
    fi
    __ovix_bash_installed=1
fi
fi
