/*
 * Measures text in terminal columns and rewrites a single line in place. columnsOf and
 * fittingStart step through text with the same character measure, so a start cut by one has the
 * width the other reports. rewriteLine and eraseLine share LineColumns, which tells them how many
 * old columns to blank; other output on that line would leave the count wrong.
 */
#include "terminal/terminal_line.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cwchar>

namespace {

// Columns written on the line since it was last cleared, which a shorter
// text must cover with spaces.
std::size_t LineColumns = 0;

// The bytes and columns of the character at the start of `text`; a byte
// that begins no character counts as one column, as the terminal shows
// something for it.
void measureCharacter(std::string_view text, std::size_t& bytes, std::size_t& columns)
{
#ifdef _WIN32
    bytes = 1;
    // UTF-8 continuation bytes (10xxxxxx) count as no column, so the two bytes C3 A9 take 1 + 0
    // columns.
    columns = (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80 ? 0 : 1;
#else
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    // mbrtowc reports a bad or incomplete sequence as a huge length, and a null character as 0.
    // Stepping one byte in both cases keeps the callers' loops moving forward.
    if (length == 0 || length > text.size()) {
        bytes = 1;
        columns = 1;
        return;
    }
    bytes = length;
    const int width = wcwidth(character);
    columns = width < 0 ? 1 : static_cast<std::size_t>(width);
#endif
}

void writeSpaces(std::FILE* stream, std::size_t count)
{
    for (; count > 0; --count) {
        std::fputc(' ', stream);
    }
}

} // namespace

std::size_t columnsOf(std::string_view text)
{
    std::size_t columns = 0;
    while (!text.empty()) {
        std::size_t bytes = 0;
        std::size_t width = 0;
        measureCharacter(text, bytes, width);
        columns += width;
        text.remove_prefix(bytes);
    }
    return columns;
}

std::string_view fittingStart(std::string_view text, std::size_t columns)
{
    std::size_t taken = 0;
    std::size_t used = 0;
    while (taken < text.size()) {
        std::size_t bytes = 0;
        std::size_t width = 0;
        measureCharacter(text.substr(taken), bytes, width);
        // A character of no width still fits when the columns are used up, so a combining mark
        // stays with the letter before it.
        if (used + width > columns) {
            break;
        }
        used += width;
        taken += bytes;
    }
    return text.substr(0, taken);
}

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) == 1;
#endif
}

int terminalColumns(std::FILE* stream)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO console{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &console) && console.dwSize.X > 0) {
        return console.dwSize.X;
    }
#else
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return 80;
}

std::string progressBar(double share, int width)
{
    const int inside = std::max(width - 2, 0);
    // Rounds down: width 12 leaves 10 inside the brackets, and a share of 0.99 fills 9 of them.
    const int done = static_cast<int>(std::clamp(share, 0.0, 1.0) * inside);
    return "[" + std::string(static_cast<std::size_t>(done), '#') +
           std::string(static_cast<std::size_t>(inside - done), '-') + "]";
}

void rewriteLine(std::FILE* stream, std::string_view text)
{
    const std::size_t columns = columnsOf(text);
    std::fputc('\r', stream);
    std::fwrite(text.data(), 1, text.size(), stream);
    // After a 30-column line, a 20-column text needs 10 spaces. Writing the text a second time
    // leaves the cursor right behind it rather than behind the spaces.
    if (columns < LineColumns) {
        writeSpaces(stream, LineColumns - columns);
        std::fputc('\r', stream);
        std::fwrite(text.data(), 1, text.size(), stream);
    }
    LineColumns = columns;
    std::fflush(stream);
}

void eraseLine(std::FILE* stream)
{
    std::fputc('\r', stream);
    writeSpaces(stream, LineColumns);
    std::fputc('\r', stream);
    LineColumns = 0;
    std::fflush(stream);
}
