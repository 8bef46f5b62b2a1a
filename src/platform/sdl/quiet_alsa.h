#pragma once

/// Keeps the sound library's probe of absent cards off stderr: without a
/// sound card every device open would otherwise print "cannot find card"
/// lines. Call before the audio subsystem starts; idempotent.
void quietAlsaErrors();
