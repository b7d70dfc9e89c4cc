# A DEBUG trap of the user's own cannot share the shell with the command
# hooks: leave it alone and say why.
# Read here, not in a function: a function does not see the trap.
__ovix_captured=
if [ -n "${__ovix_scratch-}" ] && { builtin trap -p DEBUG >| "$__ovix_scratch"; } 2>/dev/null; then
    IFS= builtin read -r -d '' __ovix_captured < "$__ovix_scratch" || :
else
    __ovix_captured=$(builtin trap -p DEBUG)
fi
if [ -z "${bash_preexec_imported-}" ] && [ -n "$__ovix_captured" ]; then
    __ovix_encode 'DEBUG existente: configuração preservada; use entrada direta no terminal.'
    __ovix_emit "F;$__ovix_encoded"
else
if [ -z "${bash_preexec_imported-}" ]; then
    __ovix_original_prompt_commands=("${PROMPT_COMMAND[@]}")
