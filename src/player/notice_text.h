#pragma once

// The notice shown while the device plays.

/// Caption of the notice, ASCII.
extern const char NoticeCaption[];

/// The two lines of the notice in code page 932 (Shift-JIS): "now playing;
/// OK ends the program" and "when playback has finished, press OK to quit".
/// 76 bytes, one line feed between the lines, none at the end, then a zero.
extern const char NoticeText[77];
