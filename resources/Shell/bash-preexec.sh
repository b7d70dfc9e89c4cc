# Command hooks for interactive bash.
#
# Provides:
#   preexec_functions  functions run when the user's command line is about to
#                      run, with the line (the newest history entry) as $1
#   precmd_functions   functions run before each prompt; $? is the status of
#                      the last command
#   __bp_last_ret_value  that status, kept for later prompt commands
#   __bp_history_entry  the newest history entry as "history 1" printed it,
#                      read just before the preexec hooks run
#   __bp_interactive_mode  arms the preexec hooks for the next command line
#   __bp_line_read     set it to 1 once bash has read a command line (a PS0
#                      of '${__bp_ps0[__bp_line_read=1]-}' does, with no
#                      subshell): the next DEBUG trap then runs the preexec
#                      hooks whatever command it stops at, so a line equal
#                      to a prompt command is the user's, and a line whose
#                      commands the trap never sees (a subshell, a function
#                      definition) is reported before the first prompt
#                      command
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
__bp_line_read=
__bp_histcontrol_checked=

__bp_set_status() {
    return "${1:-0}"
}

# The status a prompt command leaves: the last command's, for the prompt
# commands after it, except in a shell with errexit (set -e), where a
# failing prompt command or trap would end the shell.
__bp_status_kept() {
    if [[ $- == *e* ]]; then
        __bp_status=0
    else
        __bp_status=${1:-0}
    fi
}

# Runs the hook $2 (arguments after it) with $? set to $1. In an || list a
# failure stops nothing, so neither the status nor a failing command in the
# hook ends a shell with errexit.
__bp_run_hook() {
    local status=$1 hook=$2
    shift 2
    builtin type -t "$hook" >/dev/null 2>&1 || return 0
    if (( status == 0 )); then
        "$hook" "$@" || :
    else
        __bp_set_status "$status" || "$hook" "$@" || :
    fi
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
    __bp_line_read=
    __bp_last_ret_value=$status
    if [[ -z "$__bp_histcontrol_checked" ]]; then
        __bp_histcontrol_checked=1
        __bp_adjust_histcontrol
    fi
    for hook in "${precmd_functions[@]}"; do
        __bp_run_hook "$status" "$hook"
    done
    __bp_status_kept "$status"
    return "$__bp_status"
}

# The trap's own status is always 0: bash restores $? after it, and with
# extdebug a failing trap would skip the command. Functions, subshells and
# command substitutions inherit the trap under functrace (set -T, or
# extdebug): only its calls for the command line itself count, so a prompt
# command's own commands do not take the line's report.
__bp_debug() {
    local status=$? hook line
    [[ -z "${FUNCNAME[1]+set}" && "${BASH_SUBSHELL:-0}" == 0 ]] || return 0
    if [[ "${__bp_line_read-}" == 1 ]]; then
        __bp_line_read=
    else
        [[ -n "$__bp_armed" ]] || return 0
        [[ -z "${COMP_LINE:-}" ]] || return 0
        ! __bp_is_prompt_command "${BASH_COMMAND:-}" || return 0
    fi
    __bp_armed=
    # The integration reads the entry without a subshell where it can.
    if builtin type -t __ovix_history_entry >/dev/null 2>&1; then
        __ovix_history_entry
        line=$__ovix_captured
    else
        line=$(HISTTIMEFORMAT= builtin history 1)
    fi
    __bp_history_entry=$line
    if [[ $line =~ ^[[:space:]]*[0-9]+[\ *]\ (.*)$ ]]; then
        line=${BASH_REMATCH[1]}
    else
        line=
    fi
    for hook in "${preexec_functions[@]}"; do
        __bp_run_hook "$status" "$hook" "$line"
    done
    return 0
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
    __bp_status_kept "$status"
    if builtin type -t __ovix_allow_preexec_install >/dev/null 2>&1 && ! __ovix_allow_preexec_install; then
        return "$__bp_status"
    fi
    # The entries after this one still run in this cycle, so the list keeps
    # its length here and the arming entry comes last.
    if __bp_prompt_command_is_array; then
        PROMPT_COMMAND=(__bp_precmd "${rest[@]}" __bp_interactive_mode)
    else
        PROMPT_COMMAND=__bp_precmd${rest:+$'\n'$rest}$'\n'__bp_interactive_mode
    fi
    builtin trap '__bp_debug' DEBUG
    if (( status == 0 )); then
        __bp_precmd
    else
        __bp_set_status "$status" || __bp_precmd
    fi
}
declare -ft __bp_install

if __bp_prompt_command_is_array; then
    PROMPT_COMMAND=(__bp_install "${PROMPT_COMMAND[@]}")
else
    PROMPT_COMMAND=__bp_install${PROMPT_COMMAND:+$'\n'$PROMPT_COMMAND}
fi
fi
