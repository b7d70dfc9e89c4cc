# Sets __ovix_encoded to its first argument's bytes in Base64, exactly as
# "base64 | tr -d '\r\n'" prints them, with builtins only: a report costs no
# process. Without multibyte mode lengths and subscripts count bytes. Long
# values are cut into short pieces first; beyond 8 KiB a present base64
# program is quicker.
__ovix_encode() {
    emulate -L zsh
    setopt no_multibyte
    local s=${1-} p= x= y= z= out= chunk= a=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/
    local -i n=${#s} i=0 j=1 m=0 v=0
    if (( n > 8192 )) && whence -p base64 >/dev/null 2>&1 && whence -p tr >/dev/null 2>&1; then
        typeset -g __ovix_encoded=$(builtin printf '%s' "$s" | command base64 | command tr -d '\r\n')
        return 0
    fi
    for (( i = 0; i < n; i += 192 )); do
        p=${s[i+1,i+192]}
        m=${#p}
        for (( j = 1; j + 2 <= m; j += 3 )); do
            x=${p[j]} y=${p[j+1]} z=${p[j+2]}
            (( v = #x << 16 | #y << 8 | #z ))
            chunk+=${a[(v>>18)+1]}${a[(v>>12&63)+1]}${a[(v>>6&63)+1]}${a[(v&63)+1]}
        done
        out+=$chunk
        chunk=
    done
    if (( n > 0 && m - j == 1 )); then
        x=${p[j]} y=${p[j+1]}
        (( v = #x << 16 | #y << 8 ))
        out+=${a[(v>>18)+1]}${a[(v>>12&63)+1]}${a[(v>>6&63)+1]}=
    elif (( n > 0 && m - j == 0 )); then
        x=${p[j]}
        (( v = #x << 16 ))
        out+=${a[(v>>18)+1]}${a[(v>>12&63)+1]}==
    fi
    typeset -g __ovix_encoded=$out
}
__ovix_b64() { __ovix_encode "${1-}"; builtin printf '%s' "$__ovix_encoded"; }
# Runs its arguments and sets __ovix_captured to what they print, without
# its trailing line feeds, as $(...) would; returns the command's status.
# With the session's private scratch file no subshell is made: the output
# is written over the file's start and ended by a NUL, and $(<file), which
# zsh reads itself, is cut there. The file is never truncated, which costs
# a flush of the file on some file systems.
__ovix_capture() {
    local ovix_status=0 ovix_ran=
    if [[ -n "${__ovix_scratch-}" ]]; then
        { { "$@" || ovix_status=$?; ovix_ran=1; builtin printf '\0'; } 1<> "$__ovix_scratch"; } 2>/dev/null
    fi
    if [[ -n "$ovix_ran" ]]; then
        __ovix_captured="$(<"$__ovix_scratch")"
        __ovix_captured=${__ovix_captured%%$'\0'*}
        while [[ "$__ovix_captured" == *$'\n' ]]; do __ovix_captured=${__ovix_captured%$'\n'}; done
    else
        __ovix_captured="$("$@")" || ovix_status=$?
    fi
    return $ovix_status
}
