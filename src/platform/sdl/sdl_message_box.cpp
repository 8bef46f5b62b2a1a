// The modal notice: a real dialog through SDL where a display exists, and
// otherwise the same notice on the terminal, answered with Enter.

#include <SDL.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_box.h"
#include "platform/sdl/sdl_process.h"

namespace {

// The text arrives in code page 932 (Shift-JIS); the dialog and most
// terminals want UTF-8. An invalid byte sequence is passed over.
std::string convertText(const char* text, const char* toCode)
{
    std::string converted;
    const iconv_t converter = iconv_open(toCode, "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    char chunk[256];
    while (inLeft > 0) {
        char* out = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        converted.append(chunk, static_cast<std::size_t>(out - chunk));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ++in; // skip what the code page cannot read
            --inLeft;
        }
    }
    iconv_close(converter);
    return converted;
}

// Without a display named in the environment no dialog is tried: a dialog
// helper that cannot reach a display may report the box as answered at
// once, and the program would end without waiting for the user.
bool showDialog(const std::string& text, const std::string& caption)
{
    if (!isNamedInEnvironment("DISPLAY") && !isNamedInEnvironment("WAYLAND_DISPLAY")) {
        return false;
    }
    return SDL_ShowSimpleMessageBox(0, caption.c_str(), text.c_str(), nullptr) == 0;
}

// Without a display: the notice on stderr, and one line of standard input
// as the OK. End of input or a read error closes it all the same.
void showOnTerminal(const std::string& text, const std::string& caption)
{
    std::FILE* notice = noticeStream();
    std::fprintf(notice, "%s\n%s\n[Press Enter for OK]\n", caption.c_str(), text.c_str());
    std::fflush(notice);
    int c;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}

} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    prepareSdlProcess();
    const std::string utf8Text = convertText(text != nullptr ? text : "", "UTF-8");
    const std::string utf8Caption = convertText(caption != nullptr ? caption : "", "UTF-8");
    if (!showDialog(utf8Text, utf8Caption)) {
        showOnTerminal(utf8Text, utf8Caption);
    }
    return IDOK;
}
