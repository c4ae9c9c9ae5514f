#include "article/article_render.hpp"

#include <gumbo.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "article/article_nodes.hpp"
#include "article/article_url.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace pressby {

namespace {

constexpr std::string_view kZeroWidthSpace = "\u200b";
// Elements nested deeper than this are written as plain text of their block: the walk stays shallow
// whatever the page.
constexpr int kMaxDepth = 160;
// The Links list holds at most as many bytes as the page, plus this: a long <base href> before many
// relative links would otherwise list the base again for every one of them. Links past it keep their
// text without a number.
constexpr std::size_t kLinkListSlack = std::size_t{64} << 10;

using article_nodes::attribute;
using article_nodes::children_of;
using article_nodes::is_element;

bool is_word_byte(char c) { return base::is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// Network text made safe for one line: valid UTF-8, no control characters, no line or paragraph
// separators, no bidi controls.
std::string safe_inline(std::string_view text) { return one_line(to_valid_utf8(text)); }

// A code line: tabs expanded to the next multiple of four columns, then made safe.
std::string safe_code_line(std::string_view line) {
  std::string expanded;
  std::size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      do {
        expanded += ' ';
        ++column;
      } while (column % 4 != 0);
    } else {
      expanded += c;
      if (!base::is_utf8_continuation(static_cast<unsigned char>(c))) ++column;
    }
  }
  std::string out = safe_inline(expanded);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The language of a code block from a "language-x" or "lang-x" class, as a safe word.
std::string code_language(std::string_view classes) {
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && base::is_html_space(classes[i])) ++i;
    std::size_t start = i;
    while (i < classes.size() && !base::is_html_space(classes[i])) ++i;
    std::string_view name = classes.substr(start, i - start);
    for (std::string_view prefix : {"language-", "lang-"}) {
      if (!name.starts_with(prefix)) continue;
      std::string language;
      for (char c : name.substr(prefix.size())) {
        if (base::is_ascii_alnum(c) || c == '+' || c == '#' || c == '-' || c == '.' || c == '_') {
          language += c;
        }
      }
      if (!language.empty() && language.size() <= 32) return language;
    }
  }
  return {};
}

// A link address as the Links list shows it: one line, no blanks.
std::string shown_address(std::string_view url) {
  std::string out;
  for (char c : safe_inline(url)) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

class StoryWriter {
 public:
  StoryWriter(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
              std::size_t page_bytes)
      : map_(map), story_(story), title_(title), base_(page_url), link_bytes_left_(page_bytes + kLinkListSlack) {
    for (std::size_t i = 0; i < title_.size();) {
      const std::size_t end = std::min(title_.find(' ', i), title_.size());
      if (end > i) title_words_.insert(title_.substr(i, end - i));
      i = end + 1;
    }
    // A <base href> changes what relative links mean.
    for (const PageNode& n : map.nodes) {
      if (n.tag == GUMBO_TAG_BASE) {
        std::string_view href = attribute(n.node, "href");
        if (!href.empty()) {
          base_ = resolve_reference(page_url, href);
          break;
        }
      }
    }
  }

  StoryText run() {
    block(story_, 0);
    end_block();
    return std::move(out_);
  }

 private:
  struct List {
    bool ordered = false;
    int counter = 0;
  };

  // The children of element i, each with its index in the map.
  template <typename F>
  void for_children(std::size_t i, F&& f) {
    const GumboVector& children = children_of(map_.nodes[i].node);
    std::size_t next = i + 1;
    for (unsigned k = 0; k < children.length; ++k) {
      const auto* child = static_cast<const GumboNode*>(children.data[k]);
      if (is_element(child)) {
        f(child, next);
        next = map_.nodes[next].end;
      } else {
        f(child, std::size_t{0});
      }
    }
  }

  void children(std::size_t i, int depth) {
    for_children(i, [&](const GumboNode* child, std::size_t index) {
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE) {
        text(child->v.text.text);
      } else if (is_element(child)) {
        element(index, depth + 1);
      }
    });
  }

  // Every text inside element i, as inline text, without recursion (for elements nested too deep).
  void flat_text(std::size_t i) {
    for (std::size_t j = i; j < map_.nodes[i].end; ++j) {
      if (map_.unread(j)) {
        j = map_.nodes[j].end - 1;
        continue;
      }
      const GumboVector& children = children_of(map_.nodes[j].node);
      for (unsigned k = 0; k < children.length; ++k) {
        const auto* child = static_cast<const GumboNode*>(children.data[k]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) text(child->v.text.text);
      }
      space();
    }
  }

  void block(std::size_t i, int depth) {
    end_block();
    children(i, depth);
    end_block();
  }

  void element(std::size_t i, int depth) {
    if (left_out_of_story(map_, i, story_)) return;
    if (depth > kMaxDepth) {
      flat_text(i);
      return;
    }
    const PageNode& n = map_.nodes[i];
    const auto tag = static_cast<GumboTag>(n.tag);
    switch (tag) {
      case GUMBO_TAG_BR:
        line_break();
        return;
      case GUMBO_TAG_HR:
        end_block();
        emit_block("---", {}, false);
        return;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        heading(i, depth, tag == GUMBO_TAG_H1 ? 2 : static_cast<int>(tag - GUMBO_TAG_H1) + 1);
        return;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_MENU:
        end_block();
        lists_.push_back({tag == GUMBO_TAG_OL, 0});
        children(i, depth);
        end_block();
        lists_.pop_back();
        return;
      case GUMBO_TAG_LI:
        list_item(i, depth);
        return;
      case GUMBO_TAG_BLOCKQUOTE:
        end_block();
        ++quote_depth_;
        children(i, depth);
        end_block();
        --quote_depth_;
        return;
      case GUMBO_TAG_PRE:
        code_block(i);
        return;
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_KBD:
      case GUMBO_TAG_SAMP:
      case GUMBO_TAG_TT:
        wrapped(i, depth, "`");
        return;
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        wrapped(i, depth, "**");
        return;
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        wrapped(i, depth, "*");
        return;
      case GUMBO_TAG_A:
        link(i, depth);
        return;
      case GUMBO_TAG_IMG:
        image(n.node);
        return;
      case GUMBO_TAG_TABLE:
        if (!data_table(i)) block(i, depth);
        return;
      default:
        if (n.flags & kNodeCaption) {
          end_block();
          ++caption_depth_;
          children(i, depth);
          end_block();
          --caption_depth_;
        } else if (n.flags & kNodeBlock) {
          block(i, depth);
        } else {
          children(i, depth);
        }
    }
  }

  void heading(std::size_t i, int depth, int level) {
    end_block();
    children(i, depth);
    std::string plain = plain_line_;
    std::string marked = take_line();
    if (plain.empty()) return;
    // The title is written above the story; the story's own copy of it, or a first top heading, is not
    // repeated.
    if (plain == title_ || (!wrote_any_ && (map_.nodes[i].tag == GUMBO_TAG_H1 || mostly_title(plain)))) return;
    std::string prefix(static_cast<std::size_t>(level), '#');
    prefix += ' ';
    emit_block(prefix + marked, plain, false);
  }

  // Whether most words of a heading are words of the title: the headline, worded a little apart.
  bool mostly_title(std::string_view heading) const {
    std::size_t words = 0;
    std::size_t shared = 0;
    std::size_t i = 0;
    while (i < heading.size()) {
      while (i < heading.size() && heading[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < heading.size() && heading[i] != ' ') ++i;
      if (i == start) break;
      const std::string_view word = heading.substr(start, i - start);
      ++words;
      if (title_words_.contains(word)) ++shared;
    }
    return words > 0 && shared * 10 >= words * 7;
  }

  void list_item(std::size_t i, int depth) {
    end_block();
    const bool loose = lists_.empty();  // an item outside any list reads as one of a list of its own
    if (loose) lists_.push_back({false, 0});
    ++lists_.back().counter;
    item_start_ = true;
    children(i, depth);
    end_block();
    item_start_ = false;
    if (loose) lists_.pop_back();
  }

  // Text inside a marker pair (code, strong, emphasis). The marks are written when the line is taken, so
  // marking costs the same whatever the nesting: a pair that holds another pair, a marker character or
  // the end of a block is left unmarked.
  void wrapped(std::size_t i, int depth, std::string_view mark) {
    if (pending_space_ && !line_.empty()) {
      line_ += ' ';
      plain_line_ += ' ';
      pending_space_ = false;
    }
    const std::size_t start = line_.size();
    const std::size_t serial = line_serial_;
    const std::size_t marks_before = marks_.size();
    const std::size_t stars_before = stars_;
    const std::size_t ticks_before = ticks_;
    const bool code = mark == "`";
    if (code) ++code_depth_;
    children(i, depth);
    if (code) --code_depth_;
    if (serial != line_serial_ || line_.size() <= start || marks_.size() != marks_before || ticks_ != ticks_before ||
        (!code && stars_ != stars_before)) {
      return;
    }
    if (!code) {
      // Emphasis opens only after a non-word character and closes only before one.
      if (start > 0 && is_word_byte(line_[start - 1])) return;
      const GumboNode* node = map_.nodes[i].node;
      const GumboNode* parent = node->parent;
      if (parent) {
        const GumboVector& siblings = children_of(parent);
        const std::size_t next = node->index_within_parent + 1;
        if (next < siblings.length) {
          const auto* sibling = static_cast<const GumboNode*>(siblings.data[next]);
          if (sibling->type == GUMBO_NODE_TEXT && sibling->v.text.text[0] != '\0' &&
              is_word_byte(sibling->v.text.text[0])) {
            return;
          }
        }
      }
    }
    marks_.push_back({start, mark});
    marks_.push_back({line_.size(), mark});
  }

  // The current line in the dialect, its marks written in, and the line started afresh.
  std::string take_line() {
    std::string out;
    if (marks_.empty()) {
      out = std::move(line_);
    } else {
      // Pairs never overlap or nest, so sorted by place they alternate open, close, open...
      std::stable_sort(marks_.begin(), marks_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out.reserve(line_.size() + 4 * marks_.size());
      std::size_t at = 0;
      for (const auto& [position, mark] : marks_) {
        out.append(line_, at, position - at);
        out += mark;
        at = position;
      }
      out.append(line_, at);
    }
    line_.clear();
    plain_line_.clear();
    marks_.clear();
    pending_space_ = false;
    ++line_serial_;
    return out;
  }

  void link(std::size_t i, int depth) {
    const std::size_t start = line_.size();
    children(i, depth);
    if (line_.size() <= start || caption_depth_ > 0 || code_depth_ > 0) return;
    std::string_view href = attribute(map_.nodes[i].node, "href");
    if (href.empty() || is_same_page_reference(href)) return;
    // An address longer than what is left of the list's bytes is not even made: resolving costs the
    // length of the base.
    if (base_.size() + href.size() > 3 * link_bytes_left_ + 64) return;
    std::string address = resolve_reference(base_, href);
    std::string scheme = scheme_of(address);
    if (scheme != "http" && scheme != "https") return;
    address = shown_address(address);
    auto it = numbers_.find(address);
    if (it == numbers_.end()) {
      if (address.size() > link_bytes_left_) return;
      link_bytes_left_ -= address.size();
      it = numbers_.emplace(address, out_.links.size() + 1).first;
      out_.links.push_back(address);
    }
    line_ += " [" + std::to_string(it->second) + "]";
  }

  void image(const GumboNode* node) {
    std::string alt = safe_inline(attribute(node, "alt"));
    if (alt.find_first_not_of(' ') == std::string::npos) return;
    if (pending_space_ || (!line_.empty() && line_.back() != ' ')) {
      if (!line_.empty()) line_ += ' ';
      pending_space_ = false;
    }
    line_ += "[image: ";
    ++ticks_;  // the alt text is not looked at for markers: no pair holds an image
    line_ += collapse(alt);
    line_ += "]";
  }

  void code_block(std::size_t i) {
    end_block();
    std::string raw;
    collect_code_text(i, raw);
    std::string language = code_language(attribute(map_.nodes[i].node, "class"));
    if (language.empty()) {
      for (std::size_t j = i + 1; j < map_.nodes[i].end && language.empty(); ++j) {
        language = code_language(attribute(map_.nodes[j].node, "class"));
      }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= raw.size()) {
      std::size_t end = raw.find('\n', start);
      if (end == std::string::npos) end = raw.size();
      std::string_view line = std::string_view(raw).substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(safe_code_line(line));
      start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // The blank lines that open the block go at once, however many there are.
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.empty(); }));
    if (lines.empty()) return;
    std::size_t fence = 3;
    for (const auto& line : lines) {
      std::size_t lead = line.find_first_not_of(' ');
      if (lead == std::string::npos || lead > 3) continue;
      std::size_t run = line.find_first_not_of('`', lead);
      run = (run == std::string::npos ? line.size() : run) - lead;
      fence = std::max(fence, run + 1);
    }
    gap();
    const std::string marks(fence, '`');
    out_.reader += marks + language + "\n";
    for (const auto& line : lines) {
      out_.reader += line;
      out_.reader += '\n';
      out_.plain += line;
      out_.plain += '\n';
    }
    out_.reader += marks + "\n";
    wrote(false);
  }

  // The text nodes of a code block, in document order: a walk of its own over gumbo's children.
  void collect_code_text(std::size_t i, std::string& raw) {
    struct Frame {
      const GumboNode* node;
      unsigned next;
    };
    std::vector<Frame> stack{{map_.nodes[i].node, 0}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const GumboVector& children = children_of(frame.node);
      if (frame.next >= children.length) {
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE) {
        raw += child->v.text.text;
      } else if (is_element(child)) {
        GumboTag tag = child->v.element.tag;
        if (tag == GUMBO_TAG_BR) {
          raw += '\n';
        } else if (tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE && tag != GUMBO_TAG_TEMPLATE) {
          stack.push_back({child, 0});
        }
      }
    }
  }

  // A table of data (rows of short cells) as a pipe table; a table that lays out a page is read as
  // blocks instead.
  bool data_table(std::size_t table) {
    std::vector<std::size_t> rows;
    std::size_t columns = 0;
    for (std::size_t j = table + 1; j < map_.nodes[table].end; ++j) {
      const PageNode& n = map_.nodes[j];
      if (n.tag == GUMBO_TAG_TABLE) return false;
      if (n.tag == GUMBO_TAG_TR && !map_.unread(j)) rows.push_back(j);
      if ((n.tag == GUMBO_TAG_TD || n.tag == GUMBO_TAG_TH) && ((n.flags & kNodeHasMedia) || n.text > 400)) {
        return false;
      }
    }
    for (std::size_t r : rows) {
      std::size_t cells = 0;
      for_children(r, [&](const GumboNode* child, std::size_t) {
        if (is_element(child) && (child->v.element.tag == GUMBO_TAG_TD || child->v.element.tag == GUMBO_TAG_TH)) {
          ++cells;
        }
      });
      columns = std::max(columns, cells);
    }
    if (rows.empty() || columns < 2) return false;
    end_block();
    std::vector<std::vector<std::pair<std::string, std::string>>> grid;
    for (std::size_t r : rows) {
      auto& row = grid.emplace_back();
      for_children(r, [&](const GumboNode* child, std::size_t index) {
        if (!is_element(child) || (child->v.element.tag != GUMBO_TAG_TD && child->v.element.tag != GUMBO_TAG_TH)) {
          return;
        }
        ++in_cell_;
        if (!left_out_of_story(map_, index, story_)) children(index, kMaxDepth - 2);
        --in_cell_;
        std::string plain = plain_line_;
        row.emplace_back(take_line(), std::move(plain));
      });
    }
    std::erase_if(grid, [](const auto& row) {
      return std::all_of(row.begin(), row.end(), [](const auto& cell) { return cell.second.empty(); });
    });
    if (grid.empty()) return true;
    // Short rows are filled to the widest while that at most doubles the table's cells: one row of
    // thousands of cells above thousands of rows of one would otherwise write their product.
    std::size_t cells = 0;
    for (const auto& row : grid) cells += row.size();
    const bool fill = grid.size() * columns <= 2 * cells;
    gap();
    bool first = true;
    for (auto& row : grid) {
      if (fill) row.resize(columns);
      std::string md = "|";
      std::string plain;
      for (const auto& [marked, text] : row) {
        md += ' ';
        for (char c : marked) {
          if (c == '|') md += '\\';
          md += c;
        }
        md += " |";
        if (!text.empty()) {
          if (!plain.empty()) plain += '\t';
          plain += text;
        }
      }
      out_.reader += md + "\n";
      if (first) {
        std::string delimiter = "|";
        for (std::size_t c = 0; c < columns; ++c) delimiter += " --- |";
        out_.reader += delimiter + "\n";
        first = false;
      }
      if (!plain.empty()) out_.plain += plain + "\n";
    }
    wrote(false);
    return true;
  }

  static std::string collapse(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
      if (c == ' ') {
        blank = !out.empty();
        continue;
      }
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
    return out;
  }

  void space() {
    if (!line_.empty() && line_.back() != ' ') pending_space_ = true;
  }

  // Inline text: white space collapsed, control characters and separators gone.
  void text(const char* raw) {
    std::string safe = safe_inline(raw);
    for (char c : safe) {
      if (base::is_html_space(c)) {
        space();
        continue;
      }
      if (pending_space_) {
        line_ += ' ';
        plain_line_ += ' ';
        pending_space_ = false;
      }
      if (c == '*') ++stars_;
      if (c == '`') ++ticks_;
      line_ += c;
      plain_line_ += c;
    }
  }

  void line_break() {
    if (in_cell_ > 0) {
      space();
      return;
    }
    if (line_.empty()) return;
    flush_line(true);
  }

  void end_block() {
    if (in_cell_ > 0) {
      space();
      return;
    }
    flush_line(false);
  }

  // The prefix of the current line: quote marks, then a list item's mark or its indentation.
  std::string prefix(bool continuation) {
    std::string out;
    for (int q = 0; q < quote_depth_; ++q) out += "> ";
    if (!lists_.empty()) {
      out += std::string(2 * (lists_.size() - 1), ' ');
      if (item_start_ && !continuation) {
        const List& list = lists_.back();
        out += list.ordered ? std::to_string(list.counter) + ". " : "- ";
      } else {
        out += "  ";
      }
    }
    return out;
  }

  void flush_line(bool tight_after) {
    std::string plain = plain_line_;
    std::string marked = take_line();
    if (plain.empty() && marked.empty()) return;
    if (!wrote_any_ && plain == title_) return;  // the headline, in whatever element the page put it
    if (caption_depth_ > 0) plain.clear();       // captions show in the reader, not in the body text
    const bool first_of_item = item_start_;
    std::string lead = prefix(false);
    emit_block(lead + as_prose_line(marked), plain, tight_after);
    if (first_of_item) item_start_ = false;
  }

  // A blank line between blocks, except between the lines of one list and after a line break.
  void gap() {
    if (out_.reader.empty()) return;
    if (last_tight_) return;
    if (!lists_.empty() && last_in_list_) return;
    std::string quote;
    for (int q = 0; q < std::min(quote_depth_, last_quote_depth_); ++q) quote += "> ";
    while (!quote.empty() && quote.back() == ' ') quote.pop_back();
    out_.reader += quote + "\n";
  }

  void emit_block(const std::string& marked, const std::string& plain, bool tight_after) {
    gap();
    out_.reader += marked;
    out_.reader += '\n';
    if (!plain.empty()) {
      out_.plain += plain;
      out_.plain += '\n';
    }
    wrote(tight_after);
  }

  void wrote(bool tight_after) {
    wrote_any_ = true;
    last_tight_ = tight_after;
    last_in_list_ = !lists_.empty();
    last_quote_depth_ = quote_depth_;
  }

  const PageMap& map_;
  std::size_t story_;
  std::string_view title_;
  std::unordered_set<std::string_view> title_words_;
  std::string base_;
  std::size_t link_bytes_left_;
  StoryText out_;
  std::unordered_map<std::string, std::size_t> numbers_;
  std::string line_;        // the current block in the reader's dialect
  std::string plain_line_;  // the same, plain
  bool pending_space_ = false;
  std::vector<List> lists_;
  bool item_start_ = false;
  int quote_depth_ = 0;
  int caption_depth_ = 0;
  int code_depth_ = 0;
  int in_cell_ = 0;
  std::vector<std::pair<std::size_t, std::string_view>> marks_;  // (place in line_, mark) pairs
  std::size_t stars_ = 0;                                        // marker characters written into lines so far
  std::size_t ticks_ = 0;
  std::size_t line_serial_ = 0;  // lines taken so far
  bool wrote_any_ = false;
  bool last_tight_ = false;
  bool last_in_list_ = false;
  int last_quote_depth_ = 0;
};

}  // namespace

std::string as_prose_line(std::string_view text) {
  std::string_view rest = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  bool marker = false;
  if (!rest.empty()) {
    const char c = rest[0];
    const bool blank_after = rest.size() == 1 || base::is_blank(rest[1]);
    std::size_t run = 0;
    while (run < rest.size() && rest[run] == c) ++run;
    const bool blank_after_run = run == rest.size() || base::is_blank(rest[run]);
    const bool rule_or_delimiter = rest.find_first_not_of("-*_|: \t") == std::string_view::npos &&
                                   rest.find_first_of("-*_") != std::string_view::npos;
    marker = c == '>' || c == '|' || rule_or_delimiter || (c == '#' && run <= 8 && blank_after_run) ||
             ((c == '-' || c == '*' || c == '+') && blank_after) || ((c == '`' || c == '~') && run >= 3);
  }
  if (!marker) return std::string(text);
  return std::string(kZeroWidthSpace) + std::string(text);
}

StoryText render_story(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
                       std::size_t page_bytes) {
  return StoryWriter(map, story, title, page_url, page_bytes).run();
}

}  // namespace pressby
