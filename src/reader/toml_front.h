#pragma once

#include <string>
#include <string_view>

// The TOML front: the one way into the TOML reader, and the one header that
// the rest of the reader includes to read a parsed document. A song's text
// goes first through the guard (toml_guard.h), which keeps from the reader
// what this version of it cannot take safely; the reader's own refusals of
// the usual slips are restated in the musician's terms (toml_mistakes.h).
//
// The reader (version 3.3) is compiled into toml_front.cpp alone, with the
// project's own flags (and sanitizers, in that build), and reports faults as
// results, not exceptions. Its internal checks are off: in this version a
// table header that opens on a character no key can begin with ("[=", "[[[",
// "[" and a line break) fails such a check, which would abort the program,
// although the reader then reports the header as the fault it is; and with
// NDEBUG the same check becomes an assumption the compiler may build on.
// Without either, the file gets its message. NDEBUG is therefore put aside
// while the reader's header is read, and restored after it.
#define TOML_HEADER_ONLY 0
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ASSERT(expr) static_assert(true)
#ifdef NDEBUG
#define WAVE_TOML_FRONT_NDEBUG
#undef NDEBUG
#endif
#include <toml++/toml.h>
#ifdef WAVE_TOML_FRONT_NDEBUG
#define NDEBUG
#undef WAVE_TOML_FRONT_NDEBUG
#endif

#include "reader/source_text.h"

/// Where a node or a key of a document begins, as the reader counts
/// positions (source_text.h).
SourcePosition startOf(const toml::source_region& region);

/// Reads the song text that `lines` indexes (valid UTF-8) as a TOML
/// document, named `name` in the document's places. False, with `where` and
/// `problem` (one line saying what is wrong and what to write instead) set,
/// when the guard keeps the text from the reader, or when the reader refuses
/// it.
bool readTomlDocument(const SourceLines& lines, std::string_view name, toml::table& document,
                      SourcePosition& where, std::string& problem);
