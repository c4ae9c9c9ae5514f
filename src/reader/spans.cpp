#include "reader/spans.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/utf8.hpp"
#include "reader/format/line_scan.hpp"

namespace pressby {

namespace {

using base::is_word_byte;

bool can_open(std::string_view s, std::size_t i, std::size_t length) {
  return i + length < s.size() && !base::is_blank(s[i + length]) && (i == 0 || !is_word_byte(s[i - 1]));
}

// The backtick runs of one line, ordered by length and then by place, so that finding the end of a
// code span never rescans the line.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view line) : base_(line.data()) {
    for (std::size_t i = line.find('`'); i != std::string_view::npos; i = line.find('`', i)) {
      std::size_t k = run_length(line, i, '`');
      runs_.push_back({k, i});
      i += k;
    }
    std::sort(runs_.begin(), runs_.end());
  }

  // Where, in `s` (a part of the line), the first run of exactly `length` backticks that starts at
  // or after `from` begins; npos when none does before the end of `s`. `from` never lies inside a run.
  std::size_t find(std::string_view s, std::size_t from, std::size_t length) const {
    const auto offset = static_cast<std::size_t>(s.data() - base_);
    auto it = std::lower_bound(runs_.begin(), runs_.end(), std::pair{length, offset + from});
    if (it == runs_.end() || it->first != length || it->second + length > offset + s.size()) {
      return std::string_view::npos;
    }
    return it->second - offset;
  }

 private:
  const char* base_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;  // length, start
};

// The closing marker for an opener ending at `from`: a run of exactly `length` marks, after a non-blank
// and not followed by a letter or digit; code spans in between are skipped.
std::size_t find_closer(std::string_view s, std::size_t from, char mark, std::size_t length,
                        const BacktickRuns& ticks) {
  for (std::size_t j = from; j < s.size();) {
    char c = s[j];
    if (c == '\x1b') {
      j = skip_escape(s, j);
    } else if (c == '`') {
      std::size_t k = run_length(s, j, '`');
      std::size_t close = ticks.find(s, j + k, k);
      j = close == std::string_view::npos ? j + k : close + k;
    } else if (c == mark) {
      std::size_t k = run_length(s, j, mark);
      if (k == length && j > from && !base::is_blank(s[j - 1]) && (j + k == s.size() || !is_word_byte(s[j + k]))) {
        return j;
      }
      j += k;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// Emphasis nests at most once per kind (an inner span cannot hold a closer of its outer kind), so
// this depth is never reached; it only bounds the stack whatever the text.
constexpr int kMaxSpanDepth = 16;

void parse_spans(std::string_view s, std::uint8_t marks, const BacktickRuns& ticks, std::vector<Span>& out,
                 int depth = 0) {
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start) out.push_back({s.substr(start, end - start), marks});
  };
  // Kinds of marker (~~, *, **) whose closer search already reached the end of `s`: every later
  // search for that kind walks the same tail and fails too, so it is not repeated.
  bool unclosed[3] = {false, false, false};
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\x1b') {
      i = skip_escape(s, i);
      continue;
    }
    if (c == '`') {
      std::size_t k = run_length(s, i, '`');
      std::size_t close = ticks.find(s, i + k, k);
      if (close == std::string_view::npos) {
        i += k;
        continue;
      }
      flush(i);
      out.push_back({s.substr(i + k, close - i - k), static_cast<std::uint8_t>(marks | kMarkCode)});
      i = start = close + k;
      continue;
    }
    if (c == '*' || c == '~') {
      std::size_t k = run_length(s, i, c);
      std::uint8_t mark = 0;
      int kind = 0;
      if (c == '~' && k == 2) {
        mark = kMarkStruck;
        kind = 0;
      } else if (c == '*' && k == 1) {
        mark = kMarkEmphasis;
        kind = 1;
      } else if (c == '*' && k == 2) {
        mark = kMarkStrong;
        kind = 2;
      }
      if (mark != 0 && !unclosed[kind] && depth < kMaxSpanDepth && can_open(s, i, k)) {
        std::size_t close = find_closer(s, i + k, c, k, ticks);
        if (close != std::string_view::npos) {
          flush(i);
          parse_spans(s.substr(i + k, close - i - k), static_cast<std::uint8_t>(marks | mark), ticks, out, depth + 1);
          i = start = close + k;
          continue;
        }
        unclosed[kind] = true;
      }
      i += k;
      continue;
    }
    ++i;
  }
  flush(s.size());
}

}  // namespace

void append_inline_spans(std::string_view text, std::vector<Span>& out) {
  parse_spans(text, 0, BacktickRuns(text), out);
}

std::vector<Span> parse_inline(std::string_view text) {
  std::vector<Span> spans;
  append_inline_spans(text, spans);
  return spans;
}

}  // namespace pressby
