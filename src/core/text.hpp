#pragma once
// Small text helpers shared by every subsystem: colour policy, painting, display safety, UTF-8 repair.

#include <string>
#include <string_view>

#include "core/env.hpp"

namespace pressby {

// Colour of the plain coloured-text writer: CLICOLOR_FORCE (not "0") forces it on; otherwise NO_COLOR
// or CLICOLOR=0 turn it off; otherwise it follows whether standard output is a terminal.
bool decide_color(const Env& env, bool stdout_is_tty);

// Colours as ANSI SGR foreground codes.
enum class Color {
  Dim = 2,  // faint text: an attribute, not a colour, undone by the same reset
  Red = 31,
  Green = 32,
  Yellow = 33,
  Blue = 34,
  Magenta = 35,
  Cyan = 36,
  BrightGreen = 92,
  BrightCyan = 96
};

// ESC[<code>m text ESC[0m when on, the bare text otherwise.
std::string paint(std::string_view text, Color color, bool on);

// Removes ESC and the other C0/C1 controls (and DEL) except tab, CR and LF, so text from the network
// cannot drive the terminal.
std::string strip_controls(std::string_view text);
// strip_controls appending to `out`: a large text is copied once, without a second buffer.
void append_without_controls(std::string& out, std::string_view text);

// A field that must stay on one line (a title or link in a listing, an error line, a menu option):
// strip_controls, then every run of line breaks and tabs (CR, LF, tab, U+2028, U+2029) becomes one
// blank, so nothing can start or overwrite a line, and the bidi controls (U+200E, U+200F, U+061C,
// U+202A..U+202E, U+2066..U+2069) are dropped, so nothing can reorder how the line reads.
std::string one_line(std::string_view text);

// A field of network text as one clean line: valid UTF-8, one_line, every run of blanks one blank,
// none at either end.
std::string clean_line(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD (maximal subparts, as the WHATWG decoder does).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace pressby
