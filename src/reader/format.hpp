#pragma once
// The reader's formatter: markdown of the reader's dialect to styled, wrapped terminal lines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/style.hpp"

namespace pressby {

class LineWriter;

// Columns the text takes in the reader: core's display width with the reader's rules (tab stops
// every four columns, only complete escape sequences take no room).
std::size_t reader_columns(std::string_view text);

// The formatted lines of a text for one width. Only the formatter writes it. The bytes are kept in
// chunks of about a mebibyte that each hold whole lines, so the text grows without ever copying
// what it holds.
//
// A line is drawn as: `lead` blanks, its stored bytes, `fill` blanks (in the style its bytes end in),
// then a reset when it ends styled. Blanks are counted, not stored, so a code block padded to its
// widest line takes room for its text only.
class FormattedText {
 public:
  struct Line {
    std::uint64_t chunk : 24 = 0;
    std::uint64_t offset : 24 = 0;  // in the chunk
    std::uint64_t lead : 15 = 0;
    std::uint64_t styled : 1 = 0;  // ends with a reset
    std::uint32_t length = 0;      // stored bytes
    std::uint16_t width = 0;       // display columns of the whole drawn line
    std::uint16_t fill = 0;
  };

  std::size_t size() const { return lines_.size(); }
  // The bytes that draw line i.
  std::string line(std::size_t i) const {
    std::string out;
    append_line(i, out);
    return out;
  }
  void append_line(std::size_t i, std::string& out) const;
  std::uint16_t width(std::size_t i) const { return lines_[i].width; }
  std::size_t memory_bytes() const;
  // Formatting was stopped before the end of the text (see format_markdown).
  bool interrupted() const { return interrupted_; }

 private:
  friend class LineWriter;

  std::vector<std::string> chunks_;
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
