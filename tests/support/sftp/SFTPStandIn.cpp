// A stand-in for an SFTP server in tests: reads the client's INIT frame,
// then plays the script file named by its first argument and exits. Every
// frame it reads (INIT included) is appended to the file named by its
// second argument, if any, as one line of lower-case hex.
//
// The script is binary, a sequence of steps, each one letter and its
// operands (uint32 are big-endian):
//   R           read one frame from standard input
//   W n bytes   write n bytes to standard output as they stand
//   P ms        pause
//   C           close standard input
//   I           ignore SIGTERM from now on
//   H           hold: sleep until a signal ends the program
// A frame it cannot read (end of input) ends the program.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

bool readExactly(int fd, char *buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(fd, buffer + filled, size - filled);
        if (count > 0)
            filled += size_t(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool writeAll(int fd, const char *bytes, size_t size)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, bytes + written, size - written);
        if (count > 0)
            written += size_t(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

uint32_t bigEndian(const unsigned char *bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

bool readFrame(const char *logPath)
{
    unsigned char prefix[4];
    if (!readExactly(STDIN_FILENO, reinterpret_cast<char *>(prefix), 4))
        return false;
    std::string body(bigEndian(prefix), '\0');
    if (!readExactly(STDIN_FILENO, body.data(), body.size()))
        return false;
    if (logPath) {
        std::ofstream log(logPath, std::ios::app);
        static const char digits[] = "0123456789abcdef";
        for (const unsigned char c : body)
            log << digits[c >> 4] << digits[c & 15];
        log << '\n';
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    const char *logPath = argc > 2 ? argv[2] : nullptr;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    if (!readFrame(logPath))
        return 0;
    size_t at = 0;
    const auto operand = [&]() -> uint32_t {
        if (at + 4 > script.size())
            std::exit(3);
        const uint32_t value = bigEndian(script.data() + at);
        at += 4;
        return value;
    };
    while (at < script.size()) {
        switch (script[at++]) {
        case 'R':
            if (!readFrame(logPath))
                return 0;
            break;
        case 'W': {
            const uint32_t size = operand();
            if (at + size > script.size())
                return 3;
            if (!writeAll(STDOUT_FILENO, reinterpret_cast<const char *>(script.data() + at), size))
                return 0;
            at += size;
            break;
        }
        case 'P':
            std::this_thread::sleep_for(std::chrono::milliseconds(operand()));
            break;
        case 'C':
            ::close(STDIN_FILENO);
            break;
        case 'I':
            std::signal(SIGTERM, SIG_IGN);
            break;
        case 'H':
            for (;;)
                ::pause();
        default:
            return 3;
        }
    }
    return 0;
}
