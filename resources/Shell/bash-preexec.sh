# Command hooks for interactive bash.
#
# Provides:
#   preexec_functions  functions run when the user's command line is about to
#                      run, with the line (the newest history entry) as $1
#   precmd_functions   functions run before each prompt; $? is the status of
#                      the last command
#   __bp_last_ret_value  that status, kept for later prompt commands
#   __bp_interactive_mode  arms the preexec hooks for the next command line
#   __bp_adjust_histcontrol  run once at the first prompt; it drops
#                      ignorespace so every line reaches the history the
#                      preexec hooks read (replace it to keep HISTCONTROL)
#   bash_preexec_imported  set once this file is loaded
#
# The hooks run from the DEBUG trap and from PROMPT_COMMAND. The trap is set
# at the first prompt, outside any sourced file (bash hides the caller's
# DEBUG trap inside "."): when __ovix_allow_preexec_install is defined and
# fails there, nothing is installed. Loading the file twice, or in a shell
# that is not interactive, installs nothing. The file never returns early,
# so it can be pasted inside a larger compound command.

if [[ -z "${bash_preexec_imported:-}" && $- == *i* ]]; then
bash_preexec_imported=defined
[[ -n "${preexec_functions+set}" ]] || declare -a preexec_functions=()
[[ -n "${precmd_functions+set}" ]] || declare -a precmd_functions=()
__bp_last_ret_value=0
__bp_armed=
__bp_histcontrol_checked=

__bp_set_status() {
    return "${1:-0}"
}

__bp_interactive_mode() {
    __bp_armed=on
}

__bp_adjust_histcontrol() {
    local policy=":${HISTCONTROL:-}:"
    policy=${policy//:ignorespace:/:}
    policy=${policy//:ignoreboth:/:ignoredups:}
    policy=${policy#:}
    HISTCONTROL=${policy%:}
    export HISTCONTROL
}

# True when $1 is one of the simple commands PROMPT_COMMAND runs, so that the
# DEBUG trap does not take a prompt command for the user's command line.
__bp_is_prompt_command() {
    local entry part
    local IFS=$'\n;'
    for entry in "${PROMPT_COMMAND[@]}"; do
        for part in $entry; do
            part=${part#"${part%%[![:space:]]*}"}
            part=${part%"${part##*[![:space:]]}"}
            [[ -n "$part" && "$part" == "$1" ]] && return 0
        done
    done
    return 1
}

__bp_precmd() {
    local status=$? hook
    __bp_armed=
    __bp_last_ret_value=$status
    if [[ -z "$__bp_histcontrol_checked" ]]; then
        __bp_histcontrol_checked=1
        __bp_adjust_histcontrol
    fi
    for hook in "${precmd_functions[@]}"; do
        if builtin type -t "$hook" >/dev/null 2>&1; then
            __bp_set_status "$status"
            "$hook"
        fi
    done
    __bp_set_status "$status"
}

__bp_debug() {
    local status=$? hook line
    [[ -n "$__bp_armed" ]] || return "$status"
    [[ -z "${COMP_LINE:-}" ]] || return "$status"
    __bp_is_prompt_command "${BASH_COMMAND:-}" && return "$status"
    __bp_armed=
    # The integration reads the entry without a subshell where it can.
    if builtin type -t __ovix_history_entry >/dev/null 2>&1; then
        __ovix_history_entry
        line=$__ovix_captured
    else
        line=$(HISTTIMEFORMAT= builtin history 1)
    fi
    if [[ $line =~ ^[[:space:]]*[0-9]+[\ *]\ (.*)$ ]]; then
        line=${BASH_REMATCH[1]}
    else
        line=
    fi
    for hook in "${preexec_functions[@]}"; do
        if builtin type -t "$hook" >/dev/null 2>&1; then
            __bp_set_status "$status"
            "$hook" "$line"
        fi
    done
    __bp_set_status "$status"
}

__bp_prompt_command_is_array() {
    (( BASH_VERSINFO[0] > 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] >= 1) ))
}

# Runs once, as the first prompt command. It keeps the trace attribute so
# that it sees (and keeps running) a DEBUG trap set before it.
__bp_install() {
    local status=$?
    if __bp_prompt_command_is_array; then
        local -a rest=("${PROMPT_COMMAND[@]:1}")
    else
        local rest=${PROMPT_COMMAND#__bp_install}
        rest=${rest#$'\n'}
    fi
    if builtin type -t __ovix_allow_preexec_install >/dev/null 2>&1 && ! __ovix_allow_preexec_install; then
        return "$status"
    fi
    # The entries after this one still run in this cycle, so the list keeps
    # its length here and the arming entry comes last.
    if __bp_prompt_command_is_array; then
        PROMPT_COMMAND=(__bp_precmd "${rest[@]}" __bp_interactive_mode)
    else
        PROMPT_COMMAND=__bp_precmd${rest:+$'\n'$rest}$'\n'__bp_interactive_mode
    fi
    builtin trap '__bp_debug' DEBUG
    __bp_set_status "$status"
    __bp_precmd
}
declare -ft __bp_install

if __bp_prompt_command_is_array; then
    PROMPT_COMMAND=(__bp_install "${PROMPT_COMMAND[@]}")
else
    PROMPT_COMMAND=__bp_install${PROMPT_COMMAND:+$'\n'$PROMPT_COMMAND}
fi
fi
