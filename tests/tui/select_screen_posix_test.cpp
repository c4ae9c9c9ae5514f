// The prompt on screens that change or are too small: after the width changes no copy of an older
// frame stays on a terminal that rewraps its lines, and a tiny screen still shows the question and the
// highlighted option.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/width.hpp"
#include "support/pty_session.hpp"
#include "tui/select.hpp"

namespace pressby::tui {
namespace {

const std::vector<std::string> kLangs = {"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"};
const PromptText kPrompt{.question = "Which language do you want to check news?"};

// A terminal that rewraps its lines when its width changes, as most do (VTE, kitty, tmux, Windows
// Terminal): rows that autowrap are one line, rejoined and cut again at the new width, the cursor
// staying on its character, lines scrolling off the top when they no longer fit. One column a
// character; the sequences the prompt writes (CR, LF, cursor up and right, erase below, home, clear).
class RewrappingScreen {
 public:
  RewrappingScreen(std::size_t cols, std::size_t rows) : cols_(cols), rows_(rows, Row{std::string(cols, ' '), false}) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        if (j == bytes.size()) return;
        csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j;
      } else if (c == '\r') {
        col_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        line_feed();
      } else if (c >= 0x20 && (c < 0x80 || c >= 0xc0)) {
        if (pending_) {
          rows_[row_].wrapped = true;
          col_ = 0;
          line_feed();
        }
        rows_[row_].text[col_] = c < 0x80 ? static_cast<char>(c) : '?';
        if (col_ + 1 < cols_) {
          ++col_;
        } else {
          pending_ = true;
        }
      }
    }
  }

  void resize(std::size_t cols, std::size_t rows) {
    // Rejoin the logical lines, noting where the cursor stands in its line.
    std::vector<std::string> lines;
    std::size_t cursor_line = 0, cursor_offset = 0;
    std::string current;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (r == row_) {
        cursor_line = lines.size();
        cursor_offset = current.size() + col_ + (pending_ ? 1 : 0);
      }
      current += rows_[r].text;
      if (!rows_[r].wrapped) {
        current.erase(current.find_last_not_of(' ') + 1);
        lines.push_back(std::move(current));
        current.clear();
      }
    }
    // Cut them again at the new width.
    std::vector<Row> cut;
    std::size_t new_row = 0, new_col = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::size_t length = lines[l].size();
      if (l == cursor_line) {
        length = std::max(length, cursor_offset);
        new_row = cut.size() + std::min(cursor_offset, length) / cols;
        new_col = cursor_offset % cols;
      }
      const std::size_t parts = std::max<std::size_t>((length + cols - 1) / cols, 1);
      for (std::size_t p = 0; p < parts; ++p) {
        std::string text = p * cols < lines[l].size() ? lines[l].substr(p * cols, cols) : std::string();
        text.resize(cols, ' ');
        cut.push_back(Row{std::move(text), p + 1 < parts});
      }
      if (l == cursor_line && new_row >= cut.size()) cut.push_back(Row{std::string(cols, ' '), false});
    }
    // Blank rows below the cursor go first, then rows at the top, until the screen holds the rest.
    while (cut.size() > rows && cut.size() - 1 > new_row &&
           cut.back().text.find_first_not_of(' ') == std::string::npos) {
      cut.pop_back();
    }
    while (cut.size() > rows) {
      cut.erase(cut.begin());
      --new_row;
    }
    while (cut.size() < rows) cut.push_back(Row{std::string(cols, ' '), false});
    cols_ = cols;
    rows_ = std::move(cut);
    row_ = new_row;
    col_ = new_col;
    pending_ = false;
  }

  std::string line(std::size_t r) const {
    std::string text = rows_[r].text;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::size_t rows() const { return rows_.size(); }

 private:
  struct Row {
    std::string text;
    bool wrapped;  // the line goes on in the next row
  };

  void line_feed() {
    pending_ = false;
    if (row_ + 1 < rows_.size()) {
      ++row_;
    } else {
      rows_.erase(rows_.begin());
      rows_.push_back(Row{std::string(cols_, ' '), false});
    }
  }

  void csi(std::string_view params, char final) {
    if (!params.empty() && params[0] == '?') return;  // cursor shown or hidden, alternate screen
    std::size_t n = 0;
    for (char p : params) {
      if (p >= '0' && p <= '9') n = n * 10 + static_cast<std::size_t>(p - '0');
    }
    const std::size_t count = std::max<std::size_t>(n, 1);
    pending_ = false;
    switch (final) {
      case 'A':
        row_ -= std::min(row_, count);
        break;
      case 'C':
        col_ = std::min(col_ + count, cols_ - 1);
        break;
      case 'H':  // home: the prompt moves nowhere else
        row_ = 0;
        col_ = 0;
        break;
      case 'J':
        if (n == 2) {
          for (auto& row : rows_) row = Row{std::string(cols_, ' '), false};
        } else {
          rows_[row_].text.replace(col_, cols_ - col_, cols_ - col_, ' ');
          rows_[row_].wrapped = false;
          for (std::size_t r = row_ + 1; r < rows_.size(); ++r) rows_[r] = Row{std::string(cols_, ' '), false};
        }
        break;
      default:
        break;
    }
  }

  std::size_t cols_;
  std::vector<Row> rows_;
  std::size_t row_ = 0;
  std::size_t col_ = 0;
  bool pending_ = false;
};

int rows_showing(const RewrappingScreen& screen, std::string_view text) {
  int count = 0;
  for (std::size_t r = 0; r < screen.rows(); ++r) count += screen.line(r).find(text) != std::string::npos;
  return count;
}

void prompt_child() {
  auto chosen = run_select(kLangs, kPrompt, false);
  std::string report = chosen ? "chosen:" + std::to_string(*chosen) + "|" : "failed|";
  [[maybe_unused]] auto n = ::write(STDOUT_FILENO, report.data(), report.size());
}

TEST(RunSelect, AChangeOfWidthLeavesNoCopyOfTheOlderFrame) {
  // Narrower, so the question line rewraps into more rows above the cursor; wider, so it takes fewer.
  struct Case {
    unsigned short from, to;
  };
  for (Case c : {Case{100, 30}, Case{30, 100}, Case{100, 22}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    testing::PtySession child(prompt_child, c.from, 20);
    ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
    RewrappingScreen screen(c.from, 20);
    screen.feed(child.output());
    const std::size_t before = child.output().size();
    screen.resize(c.to, 20);
    child.resize(c.to, 20);
    child.send("\x1b[B");
    ASSERT_TRUE(child.wait_for("> Rust")) << child.output();
    screen.feed(std::string_view(child.output()).substr(before));
    std::string shown;
    for (std::size_t r = 0; r < screen.rows(); ++r) shown += screen.line(r) + "\n";
    EXPECT_EQ(rows_showing(screen, "? Which language"), 1)
        << shown << ::testing::PrintToString(child.output().substr(before));
    EXPECT_EQ(rows_showing(screen, "> Rust"), 1);
    EXPECT_EQ(rows_showing(screen, "JavaScript"), 1);
    child.send("\r");
    ASSERT_TRUE(child.wait_for("chosen:1|")) << child.output();
  }
}

// The rows `lines` take at `cols` columns.
std::size_t rows_of(const std::vector<std::string>& lines, std::size_t cols) {
  std::size_t rows = 0;
  for (const auto& line : lines) rows += screen_rows(line, cols);
  return rows;
}

TEST(FitSelect, ATinyScreenShowsTheQuestionAndTheHighlightedOptionFirst) {
  struct Case {
    Size screen;
    std::string_view filter;
    int downs;
    std::string_view question;     // how the question line starts
    std::string_view highlighted;  // the highlighted option's line
    bool help;                     // whether the help line still shows
  };
  const std::string long_filter(500, 'o');
  const Case cases[] = {
      {{10, 5}, "", 0, "? Which l", "> JavaScr\u2026", false},
      {{10, 5}, "", 3, "? Which l", "> Python", false},
      {{10, 5}, "p", 1, "? Which l", "> Python", false},
      {{20, 4}, "", 5, "? Which language d", "> Cpp", false},
      {{30, 3}, "", 2, "? Which language do you wan", "> Go", false},
      {{80, 2}, "", 0, "? Which language do you want to check news?", "> JavaScript", false},
      {{80, 1}, "", 0, "? Which language do you want to check news?", "", false},
      {{50, 8}, "", 0, "? Which language do you want to check news?", "> JavaScript", true},
      {{80, 6}, long_filter, 0, "? Which language do you want to check news?", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.cols) + "x" + std::to_string(c.screen.rows) + " filter " +
                 std::to_string(c.filter.size()) + " downs " + std::to_string(c.downs));
    SelectState state(kLangs);
    for (char ch : c.filter) state.on_key(Key{KeyCode::Char, std::string(1, ch)});
    for (int i = 0; i < c.downs; ++i) state.on_key(Key{KeyCode::Down, {}});
    const auto lines = fit_select(state, kPrompt, false, c.screen);
    EXPECT_LE(rows_of(lines, c.screen.cols), c.screen.rows) << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with(c.question)) << lines.front();
    // The cursor after the filter stays on the question's rows, and the filter's end shows there.
    EXPECT_LT(display_width(lines.front(), kPromptWidth), std::size_t{c.screen.cols} * c.screen.rows);
    const std::string_view filter_end = c.filter.substr(c.filter.size() - std::min<std::size_t>(c.filter.size(), 10));
    EXPECT_TRUE(lines.front().ends_with(filter_end)) << lines.front();
    if (!c.highlighted.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.highlighted), lines.end()) << ::testing::PrintToString(lines);
    }
    const bool help = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("["); });
    EXPECT_EQ(help, c.help) << ::testing::PrintToString(lines);
  }
}

}  // namespace
}  // namespace pressby::tui
