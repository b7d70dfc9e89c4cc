#pragma once

#include <QString>

namespace ovix {

// The Portuguese description of a system error number, lower case and
// without a final period, to follow a colon in a text shown to the user
// ("não foi possível criar a pasta …: sistema de arquivos somente leitura").
// The C library's own texts follow the process's locale, which is seldom
// Portuguese; a number the table lacks reads as "erro do sistema (código N)".
// Any thread.
QString systemErrorText(int errnum);

// The C library's text for the number, for the log.
QString systemErrorLogText(int errnum);

} // namespace ovix
