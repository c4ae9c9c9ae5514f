#pragma once
// Just enough of a VT100 to follow what a program drew: the text of each row, where the cursor
// stands, whether it is shown, the alternate screen, the other private modes (mouse reporting, bracketed
// paste, application cursor keys) and the keypad mode. Printable characters count one column each.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pressby::testing {

class ScreenModel {
 public:
  ScreenModel(std::size_t cols, std::size_t rows) : cols_(cols), rows_(rows, std::string(cols, ' ')) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        if (j == bytes.size()) return;
        csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j;
      } else if (c == 0x1b && i + 1 < bytes.size() && (bytes[i + 1] == '=' || bytes[i + 1] == '>')) {
        keypad_application_ = bytes[i + 1] == '=';
        ++i;
      } else if (c == '\r') {
        col_ = 0;
        pending_wrap_ = false;
      } else if (c == '\n') {
        line_feed();
      } else if (c >= 0x20 && (c < 0x80 || c >= 0xc0)) {  // one column per character
        if (pending_wrap_) {
          col_ = 0;
          line_feed();
        }
        rows_[row_][col_] = c < 0x80 ? static_cast<char>(c) : '?';
        if (col_ + 1 < cols_) {
          ++col_;
        } else {
          pending_wrap_ = true;
        }
      }
    }
  }

  std::size_t rows() const { return rows_.size(); }
  std::size_t cols() const { return cols_; }
  std::size_t row() const { return row_; }
  std::size_t col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  bool alternate() const { return alternate_; }
  // A private mode ("CSI ? n h" sets it, "CSI ? n l" resets it); 25 and 1049 are cursor_visible and alternate.
  bool private_mode(std::size_t n) const { return std::find(modes_.begin(), modes_.end(), n) != modes_.end(); }
  bool keypad_application() const { return keypad_application_; }
  std::string line(std::size_t r) const {
    std::string text = rows_[r];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Every row, one per line, for a failure message.
  std::string text() const {
    std::string all;
    for (std::size_t r = 0; r < rows_.size(); ++r) all += line(r) + "\n";
    return all;
  }

 private:
  void line_feed() {
    pending_wrap_ = false;
    if (row_ + 1 < rows_.size()) {
      ++row_;
    } else {
      rows_.erase(rows_.begin());
      rows_.emplace_back(cols_, ' ');
    }
  }

  void csi(std::string_view params, char final) {
    const bool is_private = !params.empty() && params[0] == '?';
    if (is_private) params.remove_prefix(1);
    std::size_t n = 0;
    bool any = false;
    std::vector<std::size_t> numbers;
    for (char p : params) {
      if (p >= '0' && p <= '9') {
        n = n * 10 + static_cast<std::size_t>(p - '0');
        any = true;
      } else if (p == ';') {
        numbers.push_back(any ? n : 0);
        n = 0;
        any = false;
      }
    }
    numbers.push_back(any ? n : 0);
    const std::size_t count = std::max<std::size_t>(numbers[0], 1);
    pending_wrap_ = false;
    if (is_private) {
      for (std::size_t mode : numbers) {
        std::erase(modes_, mode);
        if (final == 'h') modes_.push_back(mode);
      }
      if (numbers[0] == 25 && final == 'h') visible_ = true;
      if (numbers[0] == 25 && final == 'l') visible_ = false;
      if (numbers[0] == 1049 && final == 'h' && !alternate_) {
        alternate_ = true;
        saved_ = rows_;
        saved_row_ = row_;
        saved_col_ = col_;
        for (auto& row : rows_) row.assign(cols_, ' ');
      }
      if (numbers[0] == 1049 && final == 'l' && alternate_) {
        alternate_ = false;
        rows_ = saved_;
        row_ = saved_row_;
        col_ = saved_col_;
      }
      return;
    }
    switch (final) {
      case 'A':
        row_ -= std::min(row_, count);
        break;
      case 'B':
        row_ = std::min(row_ + count, rows_.size() - 1);
        break;
      case 'C':
        col_ = std::min(col_ + count, cols_ - 1);
        break;
      case 'D':
        col_ -= std::min(col_, count);
        break;
      case 'H':
        row_ = std::min(std::max<std::size_t>(numbers[0], 1) - 1, rows_.size() - 1);
        col_ = std::min(std::max<std::size_t>(numbers.size() > 1 ? numbers[1] : 1, 1) - 1, cols_ - 1);
        break;
      case 'J':
        rows_[row_].replace(col_, cols_ - col_, cols_ - col_, ' ');
        for (std::size_t r = row_ + 1; r < rows_.size(); ++r) rows_[r].assign(cols_, ' ');
        break;
      default:
        break;  // colours and the rest change nothing this model follows
    }
  }

  std::size_t cols_;
  std::vector<std::string> rows_;
  std::size_t row_ = 0;
  std::size_t col_ = 0;
  bool pending_wrap_ = false;
  bool visible_ = true;
  bool alternate_ = false;
  std::vector<std::size_t> modes_;  // private modes set
  bool keypad_application_ = false;
  std::vector<std::string> saved_;  // the normal screen while the alternate one shows
  std::size_t saved_row_ = 0;
  std::size_t saved_col_ = 0;
};

}  // namespace pressby::testing
