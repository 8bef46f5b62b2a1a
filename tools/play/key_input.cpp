#include "play/key_input.h"

namespace {

constexpr char Escape = '\x1B';

// The length of the escape sequence at the start of `bytes` (which begins
// with ESC), or 0 when it has not come whole: ESC, then [ or O, then any
// parameters and the final byte (0x40 to 0x7E).
std::size_t escapeLength(const std::string& bytes)
{
    if (bytes.size() < 2) {
        return 0;
    }
    if (bytes[1] != '[' && bytes[1] != 'O') {
        return 1; // a lone escape: the Esc key
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

std::vector<Key> takeKeys(std::string& pending)
{
    std::vector<Key> keys;
    std::size_t at = 0;
    while (at < pending.size()) {
        const char byte = pending[at];
        if (byte != Escape) {
            if (byte == ' ') {
                keys.push_back(Key::PauseOrPlay);
            } else if (byte == 'q' || byte == 'Q') {
                keys.push_back(Key::Quit);
            }
            ++at;
            continue;
        }
        const std::size_t length = escapeLength(pending.substr(at));
        if (length == 0) {
            break;
        }
        if (length == 3 && pending[at + 2] == 'C') {
            keys.push_back(Key::BarOn);
        } else if (length == 3 && pending[at + 2] == 'D') {
            keys.push_back(Key::BarBack);
        }
        at += length;
    }
    pending.erase(0, at);
    return keys;
}
