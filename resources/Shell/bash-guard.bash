# A DEBUG trap of the user's own cannot share the shell with the command
# hooks: leave it alone and say why.
if [ -z "${bash_preexec_imported-}" ] && [ -n "$(builtin trap -p DEBUG)" ]; then
    __ovix_emit "F;$(__ovix_b64 'DEBUG existente: configuração preservada; use entrada direta no terminal.')"
else
if [ -z "${bash_preexec_imported-}" ]; then
    __ovix_original_prompt_commands=("${PROMPT_COMMAND[@]}")
