/*
 * Writes the story's blocks in order into one string, then the numbered link addresses. Each block
 * first gets its separating gap, which depends on the block printed before it, and is then written
 * by kind. Inline runs become text through marked_line for headings, paragraphs, items and table
 * cells alike. Paragraph and item text also passes through as_prose_line, so that page text is not
 * taken for markup.
 */
#include "article/reader_printer.hpp"

#include <algorithm>

#include "article/article.hpp"
#include "base/ascii.hpp"

namespace pressby {

namespace {

constexpr std::string_view kZeroWidthSpace = "\u200b";

std::string_view mark_text(Mark mark) {
  switch (mark) {
    case Mark::Code:
      return "`";
    case Mark::Strong:
      return "**";
    case Mark::Emphasis:
      return "*";
  }
  return {};
}

// A line with its marks written in, its link numbers after their text and its images as their alt
// text.
std::string marked_line(const Line& line) {
  std::string out;
  // One cursor walks the marks alongside the runs, which works only because marks are sorted and
  // never overlap.
  std::size_t m = 0;
  bool open = false;
  for (std::size_t r = 0; r < line.runs.size(); ++r) {
    // Closing comes before opening: with marks over runs [0, 1) and [1, 2), the first ends and the
    // second starts at run 1.
    if (open && line.marks[m].end == r) {
      out += mark_text(line.marks[m++].mark);
      open = false;
    }
    if (!open && m < line.marks.size() && line.marks[m].first == r) {
      out += mark_text(line.marks[m].mark);
      open = true;
    }
    const InlineRun& run = line.runs[r];
    switch (run.kind) {
      case InlineRun::Kind::Text:
        out += run.text;
        break;
      case InlineRun::Kind::Link:
        out += " [";
        out += std::to_string(run.link);
        out += ']';
        break;
      case InlineRun::Kind::Image:
        if (run.space_before) out += ' ';
        out += "[image: ";
        out += run.text;
        out += ']';
        break;
    }
  }
  // A mark whose end equals the number of runs is never met inside the loop, so it is closed here.
  if (open) out += mark_text(line.marks[m].mark);
  return out;
}

// A code block fenced by more backticks than any fence-like line inside it.
void print_code(std::string& out, const StoryBlock& block) {
  std::size_t fence = 3;
  for (const auto& line : block.code) {
    const std::size_t lead = line.find_first_not_of(' ');
    // Blank lines and lines indented by more than three spaces don't count as fence-like.
    if (lead == std::string::npos || lead > 3) continue;
    std::size_t run = line.find_first_not_of('`', lead);
    run = (run == std::string::npos ? line.size() : run) - lead;
    // A line starting with four backticks makes the fence five long; without such lines it stays
    // at three.
    fence = std::max(fence, run + 1);
  }
  const std::string marks(fence, '`');
  out += marks + block.language + "\n";
  for (const auto& line : block.code) {
    out += line;
    out += '\n';
  }
  out += marks + "\n";
}

// A pipe table: a pipe inside a cell is escaped, the delimiter row follows the first.
void print_table(std::string& out, const StoryBlock& block) {
  bool first = true;
  for (const auto& row : block.rows) {
    out += '|';
    for (const Line& cell : row) {
      out += ' ';
      // Escaping runs on the finished cell text, so pipes inside code spans and image alt text are
      // covered too.
      for (char c : marked_line(cell)) {
        if (c == '|') out += '\\';
        out += c;
      }
      out += " |";
    }
    if (block.fill_rows) {
      // A row of one cell in a table of three columns gets two empty cells here.
      for (std::size_t c = row.size(); c < block.columns; ++c) out += "  |";
    }
    out += '\n';
    if (first) {
      out += '|';
      for (std::size_t c = 0; c < block.columns; ++c) out += " --- |";
      out += '\n';
      first = false;
    }
  }
}

// Holds the output and what gap needs to know of the previous block. The run moves the output out,
// so a printer serves for one story.
class ReaderPrinter {
 public:
  std::string run(const StoryBlocks& story) {
    for (const StoryBlock& block : story.blocks) print(block);
    if (!story.links.empty()) {
      out_ += "\n## Links\n\n";
      for (std::size_t n = 0; n < story.links.size(); ++n) {
        out_ += '[';
        out_ += std::to_string(n + 1);
        out_ += "] ";
        out_ += story.links[n];
        out_ += '\n';
      }
    }
    return std::move(out_);
  }

 private:
  void print(const StoryBlock& block) {
    // Must come before the last_ fields are updated below, since it compares this block with the
    // one before.
    gap(block);
    switch (block.kind) {
      case StoryBlockKind::Heading:
        out_.append(block.level, '#');
        out_ += ' ';
        out_ += marked_line(block.line);
        out_ += '\n';
        break;
      case StoryBlockKind::Paragraph:
      case StoryBlockKind::Item:
        out_ += prefix(block);
        // The prefix stays outside as_prose_line, which would otherwise take its own "- " or "> "
        // for page text and neutralise it.
        out_ += as_prose_line(marked_line(block.line));
        out_ += '\n';
        break;
      case StoryBlockKind::Code:
        print_code(out_, block);
        break;
      case StoryBlockKind::Table:
        print_table(out_, block);
        break;
      case StoryBlockKind::Rule:
        out_ += "---\n";
        break;
      case StoryBlockKind::Byline:
        // Only Text runs are used, so marks, link numbers and images don't reach the byline.
        out_ += dim_line(plain_text(block.line));
        out_ += '\n';
        break;
    }
    last_tight_ = block.tight_after;
    last_in_list_ = block.lists > 0;
    last_quotes_ = block.quotes;
  }

  // A blank line between blocks, except between the lines of one list and after a line break.
  void gap(const StoryBlock& block) {
    if (out_.empty() || last_tight_ || (block.lists > 0 && last_in_list_)) return;
    std::string quote;
    // The blank line carries only the quote marks both neighbours share: between depths 2 and 1 it
    // is ">", and next to an unquoted block it is empty.
    for (int q = 0; q < std::min(block.quotes, last_quotes_); ++q) quote += "> ";
    while (!quote.empty() && quote.back() == ' ') quote.pop_back();
    out_ += quote;
    out_ += '\n';
  }

  // The start of a paragraph's line: quote marks, then a list item's mark or its indentation.
  static std::string prefix(const StoryBlock& block) {
    std::string out;
    for (int q = 0; q < block.quotes; ++q) out += "> ";
    if (block.lists > 0) {
      // An item in a second-level list is indented by two spaces before its mark, and a later
      // paragraph of that item by four.
      out.append(2 * (block.lists - 1), ' ');
      if (block.kind != StoryBlockKind::Item) {
        out += "  ";
      } else if (block.number > 0) {
        out += std::to_string(block.number) + ". ";
      } else {
        out += "- ";
      }
    }
    return out;
  }

  std::string out_;
  bool last_tight_ = false;
  bool last_in_list_ = false;
  std::uint16_t last_quotes_ = 0;
};

}  // namespace

std::string print_reader(const StoryBlocks& story) { return ReaderPrinter().run(story); }

std::string as_prose_line(std::string_view text) {
  // For an empty or all-space line the search returns npos, which min cuts to the size; rest is
  // then empty and the text comes back unchanged.
  std::string_view rest = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  bool marker = false;
  if (!rest.empty()) {
    const char c = rest[0];
    const bool blank_after = rest.size() == 1 || base::is_blank(rest[1]);
    std::size_t run = 0;
    while (run < rest.size() && rest[run] == c) ++run;
    const bool blank_after_run = run == rest.size() || base::is_blank(rest[run]);
    // Catches lines such as "- - -" or "--- | ---", built from these characters alone with at
    // least one of "-*_".
    const bool rule_or_delimiter = rest.find_first_not_of("-*_|: \t") == std::string_view::npos &&
                                   rest.find_first_of("-*_") != std::string_view::npos;
    // A line opening with a written mark, such as "**Note** text", passes unchanged: its second
    // character is no blank and other characters follow.
    marker = c == '>' || c == '|' || rule_or_delimiter || (c == '#' && run <= 8 && blank_after_run) ||
             ((c == '-' || c == '*' || c == '+') && blank_after) || ((c == '`' || c == '~') && run >= 3);
  }
  if (!marker) return std::string(text);
  return std::string(kZeroWidthSpace) + std::string(text);
}

}  // namespace pressby
