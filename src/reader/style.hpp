#pragma once
// The reader's look: console colours, styles as SGR sequences, and the skin that gives every element
// the reader draws its style.

#include <cstdint>
#include <string>

namespace pressby {

// A console colour: the terminal's default, one of the eight named colours, or an ANSI 256 index.
struct TermColor {
  enum class Kind : std::uint8_t { Default, Named, Ansi };
  enum Named : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

  Kind kind = Kind::Default;
  std::uint8_t value = 0;

  static constexpr TermColor named(Named n) { return {Kind::Named, n}; }
  static constexpr TermColor ansi(std::uint8_t index) { return {Kind::Ansi, index}; }
  friend bool operator==(const TermColor&, const TermColor&) = default;
};

enum class Align : std::uint8_t { Left, Center };

struct Style {
  TermColor fg;
  TermColor bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool crossed = false;
  Align align = Align::Left;  // used by block elements only

  // No colour and no attribute (alignment aside).
  bool plain() const;
  // The SGR sequence that sets exactly this style from any previous one (it starts with a reset).
  std::string sgr() const;
  // This style with another laid over it: flags add up, the other's colours win where it has one.
  Style over(const Style& top) const;
  friend bool operator==(const Style&, const Style&) = default;
};

// The terminal's character attributes (SGR 1, 3, 4, 9), as bits for make_style.
enum SgrAttr : unsigned { kSgrBold = 1, kSgrItalic = 2, kSgrUnderline = 4, kSgrCrossed = 8 };

constexpr Style make_style(TermColor fg, TermColor bg = {}, unsigned attrs = 0, Align align = Align::Left) {
  Style s;
  s.fg = fg;
  s.bg = bg;
  s.bold = attrs & kSgrBold;
  s.italic = attrs & kSgrItalic;
  s.underline = attrs & kSgrUnderline;
  s.crossed = attrs & kSgrCrossed;
  s.align = align;
  return s;
}

// A single drawn character with its style (bullets, quote marks, rules, scrollbar).
struct StyledChar {
  std::string glyph;
  Style style;
};

// The styles of every element the reader draws. Default values are the viewer's standard styles;
// the reader changes a few of them (see reader_skin()).
struct ReaderSkin {
  Style paragraph;
  // Text inside the strong (**), emphasis (*) and strike-through (~~) markers.
  Style bold = make_style({}, {}, kSgrBold);
  Style italic = make_style({}, {}, kSgrItalic);
  Style strikeout = make_style({}, {}, kSgrCrossed);
  Style inline_code = make_style(TermColor::ansi(249), TermColor::ansi(235));
  Style code_block = make_style(TermColor::ansi(249), TermColor::ansi(235));
  // Levels 1 to 8.
  Style headers[8] = {
      make_style({}, {}, kSgrBold | kSgrUnderline, Align::Center),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
      make_style({}, {}, kSgrUnderline),
  };
  Style table = make_style(TermColor::ansi(239));
  StyledChar bullet{"•", make_style(TermColor::ansi(240))};
  StyledChar quote_mark{"▐", make_style(TermColor::ansi(244), {}, kSgrBold)};
  StyledChar horizontal_rule{"―", make_style(TermColor::ansi(238))};
  StyledChar scrollbar_track{"▐", make_style(TermColor::ansi(237))};
  StyledChar scrollbar_thumb{"▐", make_style(TermColor::ansi(245))};
};

}  // namespace pressby
