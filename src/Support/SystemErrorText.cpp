/*
 * Turns system error numbers into text in two separate ways, sharing no state. systemErrorText
 * scans a fixed constexpr table for the user-facing Portuguese text and falls back to a generic
 * text carrying the number. systemErrorLogText asks the C library for its text in the process's
 * locale, for the log. Since the table is constant and the C call writes into a local buffer,
 * neither function touches shared mutable data.
 */
#include "Support/SystemErrorText.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace ovix {

namespace {

// One table row: an errno value and its text, lower case with no final period, pointing at a
// string literal that lives for the whole program.
struct ErrorText {
    int number;
    const char *text;
};

// The numbers a file, a folder, a process or a local socket of ours meets.
constexpr std::array kTexts{
    ErrorText{EPERM, "operação não permitida"},
    ErrorText{ENOENT, "arquivo ou pasta inexistente"},
    ErrorText{ESRCH, "processo inexistente"},
    ErrorText{EINTR, "chamada interrompida"},
    ErrorText{EIO, "erro de entrada e saída no dispositivo"},
    ErrorText{ENXIO, "dispositivo ou endereço inexistente"},
    ErrorText{E2BIG, "lista de argumentos longa demais"},
    ErrorText{ENOEXEC, "formato de executável inválido"},
    ErrorText{EBADF, "descritor de arquivo inválido"},
    ErrorText{ECHILD, "nenhum processo filho"},
    ErrorText{EAGAIN, "recurso temporariamente indisponível"},
    ErrorText{ENOMEM, "memória insuficiente"},
    ErrorText{EACCES, "permissão negada"},
    ErrorText{EFAULT, "endereço inválido"},
    ErrorText{EBUSY, "dispositivo ou recurso ocupado"},
    ErrorText{EEXIST, "o arquivo já existe"},
    ErrorText{EXDEV, "os caminhos ficam em sistemas de arquivos diferentes"},
    ErrorText{ENODEV, "dispositivo inexistente"},
    ErrorText{ENOTDIR, "um item do caminho não é uma pasta"},
    ErrorText{EISDIR, "é uma pasta"},
    ErrorText{EINVAL, "argumento inválido"},
    ErrorText{ENFILE, "arquivos abertos demais no sistema"},
    ErrorText{EMFILE, "arquivos abertos demais"},
    ErrorText{ENOTTY, "não é um terminal"},
    ErrorText{ETXTBSY, "arquivo executável em uso"},
    ErrorText{EFBIG, "arquivo grande demais"},
    ErrorText{ENOSPC, "não há espaço livre no dispositivo"},
    ErrorText{ESPIPE, "posicionamento inválido"},
    ErrorText{EROFS, "sistema de arquivos somente leitura"},
    ErrorText{EMLINK, "ligações demais"},
    ErrorText{EPIPE, "a outra ponta fechou a conexão"},
    ErrorText{ENAMETOOLONG, "nome de arquivo longo demais"},
    ErrorText{ENOLCK, "não há bloqueios disponíveis"},
    ErrorText{ENOSYS, "função não implementada"},
    ErrorText{ENOTEMPTY, "a pasta não está vazia"},
    ErrorText{ELOOP, "links simbólicos demais no caminho"},
    ErrorText{EOVERFLOW, "valor grande demais para o tipo"},
    ErrorText{ENOTSOCK, "não é um socket"},
    ErrorText{EOPNOTSUPP, "operação não suportada"},
    ErrorText{EADDRINUSE, "endereço já em uso"},
    ErrorText{EADDRNOTAVAIL, "endereço indisponível"},
    ErrorText{ENETUNREACH, "rede inalcançável"},
    ErrorText{ECONNABORTED, "conexão abortada"},
    ErrorText{ECONNRESET, "conexão reiniciada pela outra ponta"},
    ErrorText{ENOBUFS, "não há espaço de buffer disponível"},
    ErrorText{ENOTCONN, "o socket não está conectado"},
    ErrorText{ETIMEDOUT, "o tempo de conexão se esgotou"},
    ErrorText{ECONNREFUSED, "conexão recusada"},
    ErrorText{EHOSTUNREACH, "máquina inalcançável"},
    ErrorText{ESTALE, "referência de arquivo em rede obsoleta"},
    ErrorText{EDQUOT, "a cota de disco se esgotou"},
    ErrorText{ECANCELED, "operação cancelada"},
};

} // namespace

QString systemErrorText(int errnum)
{
    // A linear scan of about fifty rows where the first row whose number matches wins; the table's
    // order otherwise does not matter.
    for (const ErrorText &entry : kTexts) {
        if (entry.number == errnum)
            return QString::fromUtf8(entry.text);
    }
    // Any number the table lacks ends here, including zero and negatives. For example, 9999 gives
    // "erro do sistema (código 9999)".
    return QStringLiteral("erro do sistema (código %1)").arg(errnum);
}

// For the log only: its text follows the locale, so it may not be in Portuguese.
QString systemErrorLogText(int errnum)
{
    // The GNU strerror_r: safe on any thread.
    char buffer[256];
    // The GNU form returns a pointer that may point into the buffer or to a static string, so the
    // return value is decoded, not the buffer. It is decoded as local 8-bit because the text
    // follows the locale.
    return QString::fromLocal8Bit(::strerror_r(errnum, buffer, sizeof buffer));
}

} // namespace ovix
