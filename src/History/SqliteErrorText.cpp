/*
 * Turns SQLite result codes into Portuguese messages and into the system error number a caller can
 * report. Both functions first reduce an extended code to its primary code by its low byte. Both
 * treat the codes accepted by isFileFailure apart: errorText appends the system's reason to their
 * text, and systemErrorOf returns a number for them alone.
 */
#include "History/SqliteErrorText.h"

#include "Support/SystemErrorText.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>

namespace ovix::sqlite {

namespace {

struct CodeText {
    int code;
    const char *text;
};

// One entry per primary code, searched in order; a code absent here keeps the numeric fallback
// text.
constexpr std::array kTexts{
    CodeText{SQLITE_ERROR, "erro no banco de dados"},
    CodeText{SQLITE_INTERNAL, "erro interno do SQLite"},
    CodeText{SQLITE_PERM, "acesso ao banco de dados negado"},
    CodeText{SQLITE_ABORT, "operação interrompida"},
    CodeText{SQLITE_BUSY, "o banco de dados está em uso por outro processo"},
    CodeText{SQLITE_LOCKED, "uma tabela do banco de dados está bloqueada"},
    CodeText{SQLITE_NOMEM, "memória insuficiente"},
    CodeText{SQLITE_READONLY, "o banco de dados não aceita gravações"},
    CodeText{SQLITE_INTERRUPT, "operação interrompida"},
    CodeText{SQLITE_IOERR, "erro de leitura ou gravação do banco de dados"},
    CodeText{SQLITE_CORRUPT, "o arquivo do banco de dados está corrompido"},
    CodeText{SQLITE_NOTFOUND, "operação desconhecida"},
    CodeText{SQLITE_FULL, "o disco está cheio"},
    CodeText{SQLITE_CANTOPEN, "não foi possível abrir o arquivo do banco de dados"},
    CodeText{SQLITE_PROTOCOL, "falha no bloqueio do banco de dados"},
    CodeText{SQLITE_SCHEMA, "a estrutura do banco de dados mudou"},
    CodeText{SQLITE_TOOBIG, "dado grande demais"},
    CodeText{SQLITE_CONSTRAINT, "restrição do banco de dados violada"},
    CodeText{SQLITE_MISMATCH, "tipo de dado incompatível"},
    CodeText{SQLITE_MISUSE, "uso indevido do SQLite"},
    CodeText{SQLITE_NOLFS, "arquivos grandes não são suportados"},
    CodeText{SQLITE_AUTH, "autorização negada"},
    CodeText{SQLITE_RANGE, "parâmetro fora do intervalo"},
    CodeText{SQLITE_NOTADB, "o arquivo não é um banco de dados"},
};

// The codes under which SQLite reports the system's refusal of the file.
bool isFileFailure(int primary)
{
    return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL
        || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

} // namespace

QString errorText(int resultCode, int systemError)
{
    // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10,
    // SQLITE_IOERR.
    const int primary = resultCode & 0xff;
    // The fallback shows the full code as given, extended bits included.
    QString text = QStringLiteral("erro do SQLite (código %1)").arg(resultCode);
    for (const CodeText &entry : kTexts) {
        if (entry.code == primary)
            text = QString::fromUtf8(entry.text);
    }
    // A failure of the data such as SQLITE_CONSTRAINT gets no system reason even when an errno is
    // passed.
    if (systemError != 0 && isFileFailure(primary))
        text += QStringLiteral(": ") + systemErrorText(systemError);
    return text;
}

int systemErrorOf(int resultCode, int systemError)
{
    const int primary = resultCode & 0xff;
    if (!isFileFailure(primary))
        return 0;
    // A known errno always takes precedence over one derived from the code.
    if (systemError != 0)
        return systemError;
    // Without an errno the number comes from the code itself; SQLITE_CANTOPEN has no fixed one and
    // yields 0.
    switch (primary) {
    case SQLITE_FULL:
        return ENOSPC;
    case SQLITE_READONLY:
        return EROFS;
    case SQLITE_PERM:
        return EACCES;
    case SQLITE_IOERR: // SQLite does not always keep the number of a failed write
        return EIO;
    default:
        return 0;
    }
}

} // namespace ovix::sqlite
