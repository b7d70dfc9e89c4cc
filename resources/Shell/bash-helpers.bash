# Sets __ovix_encoded to its first argument's bytes in Base64, exactly as
# "base64 | tr -d '\r\n'" prints them, with builtins only: a report costs no
# process. The C locale makes lengths and offsets count bytes; the callers
# that set it already spare the locale switch, which costs more than a
# short value's encoding. Long values
# are cut into short pieces first, since every offset into a value walks it
# from the start; beyond 8 KiB a present base64 program is quicker.
__ovix_encode() {
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    local s=${1-} p= out= chunk= a=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/
    local -i n=${#s} i=0 j=0 m=0 x=0 y=0 z=0 v=0
    if (( n > 8192 )) && builtin type -P base64 >/dev/null 2>&1 && builtin type -P tr >/dev/null 2>&1; then
        __ovix_encoded=$(builtin printf '%s' "$s" | command base64 | command tr -d '\r\n')
        return 0
    fi
    for (( i = 0; i < n; i += 192 )); do
        p=${s:i:192}
        m=${#p}
        for (( j = 0; j + 3 <= m; j += 3 )); do
            builtin printf -v x '%d' "'${p:j:1}"
            builtin printf -v y '%d' "'${p:j+1:1}"
            builtin printf -v z '%d' "'${p:j+2:1}"
            (( v = (x & 255) << 16 | (y & 255) << 8 | (z & 255) ))
            chunk+=${a:v>>18:1}${a:v>>12&63:1}${a:v>>6&63:1}${a:v&63:1}
        done
        out+=$chunk
        chunk=
    done
    if (( m - j == 2 )); then
        builtin printf -v x '%d' "'${p:j:1}"
        builtin printf -v y '%d' "'${p:j+1:1}"
        (( v = (x & 255) << 16 | (y & 255) << 8 ))
        out+=${a:v>>18:1}${a:v>>12&63:1}${a:v>>6&63:1}=
    elif (( m - j == 1 )); then
        builtin printf -v x '%d' "'${p:j:1}"
        (( v = (x & 255) << 16 ))
        out+=${a:v>>18:1}${a:v>>12&63:1}==
    fi
    __ovix_encoded=$out
}
__ovix_b64() { __ovix_encode "${1-}"; builtin printf '%s' "$__ovix_encoded"; }
# Runs its arguments and sets __ovix_captured to what they print, without
# its trailing line feeds, as $(...) would; returns the command's status.
# With the session's private scratch file no subshell is made: the output is
# written over the file's start and ended by a NUL, so the file is never
# truncated, and mapfile (bash 4.4 and later; read would drop bytes) reads
# it back up to that NUL. The command's error output is discarded.
__ovix_capture() {
    local status=0 ran=
    [[ "${LC_ALL-}" == C ]] || local LC_ALL=C
    local -a lines=()
    if [[ -n "${__ovix_scratch-}" ]] && (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )); then
        { { "$@"; status=$?; ran=1; builtin printf '\0'; } 1<> "$__ovix_scratch"; } 2>/dev/null
    fi
    if [[ -n "$ran" ]]; then
        builtin mapfile -d '' -n 1 lines < "$__ovix_scratch" || :
        __ovix_captured=${lines[0]-}
        while [[ "${__ovix_captured: -1}" == $'\n' ]]; do __ovix_captured=${__ovix_captured%$'\n'}; done
    else
        __ovix_captured=$("$@" 2>/dev/null) || status=$?
    fi
    return "$status"
}
