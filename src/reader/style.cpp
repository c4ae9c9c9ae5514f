/*
 * Builds the SGR sequence for a style and combines two styles into one. Colours become parameters
 * appended after the attributes, with base 30 for the foreground and 40 for the background.
 */
#include "reader/style.hpp"

namespace pressby {

namespace {

void append_color(std::string& out, const TermColor& color, int base) {
  switch (color.kind) {
    case TermColor::Kind::Default:
      return;
    case TermColor::Kind::Named:
      out += ';';
      // Red, value 1, gives 31 as foreground and 41 as background.
      out += std::to_string(base + color.value);
      return;
    case TermColor::Kind::Ansi:
      out += ';';
      // Index 240 as foreground gives ";38;5;240".
      out += std::to_string(base + 8);
      out += ";5;";
      out += std::to_string(color.value);
      return;
  }
}

}  // namespace

bool Style::plain() const {
  return fg == TermColor{} && bg == TermColor{} && !bold && !italic && !underline && !crossed;
}

std::string Style::sgr() const {
  std::string out = "\x1b[0";
  if (bold) out += ";1";
  if (italic) out += ";3";
  if (underline) out += ";4";
  if (crossed) out += ";9";
  append_color(out, fg, 30);
  append_color(out, bg, 40);
  out += 'm';
  return out;
}

Style Style::over(const Style& top) const {
  // Alignment stays that of the lower style, and a default colour on top lets the lower one show
  // through.
  Style s = *this;
  if (top.fg.kind != TermColor::Kind::Default) s.fg = top.fg;
  if (top.bg.kind != TermColor::Kind::Default) s.bg = top.bg;
  s.bold = s.bold || top.bold;
  s.italic = s.italic || top.italic;
  s.underline = s.underline || top.underline;
  s.crossed = s.crossed || top.crossed;
  return s;
}

}  // namespace pressby
