#include "Support/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ovix {
namespace {

// The reasons a data folder, a shell's folder or a child process meet are
// said in Portuguese, whatever the process's locale; an unknown number says
// itself.
TEST(SystemErrorTextTest, SaysTheSystemsReasonsInPortuguese)
{
    const struct {
        int error;
        const char *text;
    } cases[] = {
        {EROFS, "sistema de arquivos somente leitura"},
        {ENOSPC, "não há espaço livre no dispositivo"},
        {EDQUOT, "a cota de disco se esgotou"},
        {EACCES, "permissão negada"},
        {ENOTDIR, "um item do caminho não é uma pasta"},
        {ENOENT, "arquivo ou pasta inexistente"},
        {EFBIG, "arquivo grande demais"},
        {EIO, "erro de entrada e saída no dispositivo"},
        {4095, "erro do sistema (código 4095)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorText(c.error), QString::fromUtf8(c.text));
    }
}

} // namespace
} // namespace ovix
