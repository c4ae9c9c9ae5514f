#pragma once
// The reader's markdown: a line-based dialect for prose converted from HTML, its skin, and the
// formatter that turns it into styled, wrapped terminal lines.
//
// The text is not authored markdown, so the dialect never joins lines and never eats characters
// that belong to the prose: every source line stays a line, raw HTML shows as text, and `_` is never
// an emphasis marker, so `__init__`, `snake_case` and `a*b*c` come out unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

enum StyleAttr : unsigned { kAttrBold = 1, kAttrItalic = 2, kAttrUnderline = 4, kAttrCrossed = 8 };

constexpr Style make_style(TermColor fg, TermColor bg = {}, unsigned attrs = 0, Align align = Align::Left) {
  Style s;
  s.fg = fg;
  s.bg = bg;
  s.bold = attrs & kAttrBold;
  s.italic = attrs & kAttrItalic;
  s.underline = attrs & kAttrUnderline;
  s.crossed = attrs & kAttrCrossed;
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
  Style bold = make_style({}, {}, kAttrBold);
  Style italic = make_style({}, {}, kAttrItalic);
  Style strikeout = make_style({}, {}, kAttrCrossed);
  Style inline_code = make_style(TermColor::ansi(249), TermColor::ansi(235));
  Style code_block = make_style(TermColor::ansi(249), TermColor::ansi(235));
  // Levels 1 to 8.
  Style headers[8] = {
      make_style({}, {}, kAttrBold | kAttrUnderline, Align::Center),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
      make_style({}, {}, kAttrUnderline),
  };
  Style table = make_style(TermColor::ansi(239));
  StyledChar bullet{"•", make_style(TermColor::ansi(240))};
  StyledChar quote_mark{"▐", make_style(TermColor::ansi(244), {}, kAttrBold)};
  StyledChar horizontal_rule{"―", make_style(TermColor::ansi(238))};
  StyledChar scrollbar_track{"▐", make_style(TermColor::ansi(237))};
  StyledChar scrollbar_thumb{"▐", make_style(TermColor::ansi(245))};
};

// What one source line is.
enum class BlockKind : std::uint8_t {
  Blank,
  Paragraph,
  Header,     // level 1..8, text without the marks
  Bullet,     // indent = spaces before the mark
  Quote,      // level = number of quote marks
  Rule,       // three or more of -, * or _ alone on the line
  CodeFence,  // ``` or ~~~ opening or closing a code block
  CodeLine,   // a line inside a code block, verbatim
  TableRow,
  TableDelimiter,  // the |---|:---:| line under a table's header row
};

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  std::uint8_t level = 0;
  std::size_t indent = 0;
  std::string_view text;  // the line's content after its marks
  friend bool operator==(const Block&, const Block&) = default;
};

// One block per source line ("\n", "\r\n"); the views point into `text`.
std::vector<Block> parse_blocks(std::string_view text);

enum SpanFlag : std::uint8_t { kBold = 1, kItalic = 2, kStruck = 4, kCode = 8 };

struct Span {
  std::string_view text;
  std::uint8_t flags = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// `**bold**`, `*italic*`, `~~struck~~` and `code`; a marker that cannot open or close (a*b*c, 2 * 3,
// an unmatched one) stays text. Adjacent spans may share flags.
std::vector<Span> parse_inline(std::string_view text);

// Columns the text takes in the reader: core's display width with the reader's rules (tab stops
// every four columns, only complete escape sequences take no room).
std::size_t display_width(std::string_view text);

// The formatted lines of a text for one width, in one buffer.
class FormattedText {
 public:
  struct Line {
    std::size_t offset = 0;
    std::uint32_t length = 0;
    std::uint16_t width = 0;  // display columns
  };

  std::size_t size() const { return lines_.size(); }
  std::string_view line(std::size_t i) const { return {bytes_.data() + lines_[i].offset, lines_[i].length}; }
  std::uint16_t width(std::size_t i) const { return lines_[i].width; }
  std::size_t memory_bytes() const { return bytes_.capacity() + lines_.capacity() * sizeof(Line); }
  // Formatting was stopped before the end of the text (see format_markdown).
  bool interrupted() const { return interrupted_; }

  // Used by the formatter.
  std::string& buffer() { return bytes_; }
  // Gives back the slack of a buffer that had to grow (a copy, so only when it is worth it).
  void shrink() {
    if (bytes_.capacity() > bytes_.size() + bytes_.size() / 2) bytes_.shrink_to_fit();
    if (lines_.capacity() > lines_.size() + lines_.size() / 2) lines_.shrink_to_fit();
  }
  void end_line(std::size_t offset, std::uint16_t width) {
    lines_.push_back({offset, static_cast<std::uint32_t>(bytes_.size() - offset), width});
  }
  // Another line with the same bytes as line i.
  void repeat_line(std::size_t i) { lines_.push_back(lines_[i]); }
  void mark_interrupted() { interrupted_ = true; }

 private:
  std::string bytes_;
  std::vector<Line> lines_;
  bool interrupted_ = false;
};

// Formats the markdown text for `width` columns (at least 1): no line is wider (but for a double-width
// character on a one-column width), and each line that sets a style ends with a reset. Time is linear
// in the size of the text. `interrupt`, when given, is asked every few thousand lines; when it
// answers true formatting stops there and the result is marked interrupted.
FormattedText format_markdown(std::string_view text, const ReaderSkin& skin, std::uint16_t width,
                              const std::function<bool()>& interrupt = {});

}  // namespace pressby
