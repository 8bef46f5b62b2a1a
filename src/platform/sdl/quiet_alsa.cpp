/*
 * Replaces ALSA's error printer with a handler that discards every message.
 */
#include "platform/sdl/quiet_alsa.h"

#include <alsa/asoundlib.h>

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void quietAlsaErrors()
{
    snd_lib_error_set_handler(ignoreAlsaError);
}
