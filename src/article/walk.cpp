#include "article/walk.hpp"

#include <gumbo.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "article/article_url.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "html/nodes.hpp"

namespace pressby {

namespace {

// Elements nested deeper than this are written as plain text of their block: the walk stays shallow
// whatever the page.
constexpr int kMaxDepth = 160;
// The list of links holds at most as many bytes as the page, plus this: a long <base href> before
// many relative links would otherwise list the base again for every one of them. Links from the first
// that does not fit on keep their text without a number.
constexpr std::size_t kLinkListSlack = std::size_t{64} << 10;
// Elements walked between two questions to the interrupt.
constexpr std::size_t kElementsPerCheck = 4096;

using html::attribute;
using html::children_of;
using html::is_element;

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

// A link address as the list of links shows it: one line, no blanks.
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

// The bytes of " [n]", what a link's number adds to a line.
std::size_t link_number_size(std::size_t n) { return 3 + std::to_string(n).size(); }

class StoryWalk {
 public:
  StoryWalk(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
            std::size_t page_bytes, const std::function<bool()>& interrupt)
      : map_(map),
        story_(story),
        title_(title),
        base_(page_url),
        link_bytes_left_(page_bytes + kLinkListSlack),
        interrupt_(interrupt) {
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

  StoryBlocks run() {
    block(story_, 0);
    end_block();
    return std::move(out_);
  }

 private:
  struct List {
    bool ordered = false;
    std::size_t counter = 0;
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
    if (interrupt_ && ++since_check_ >= kElementsPerCheck) {
      since_check_ = 0;
      if (interrupt_()) throw ArticleInterrupted{};
    }
    if (left_out_of_story(map_, i, story_)) return;
    if (depth > kMaxDepth) {
      flat_text(i);
      return;
    }
    const PageNode& n = map_.nodes[i];
    switch (n.tag) {
      case GUMBO_TAG_BR:
        line_break();
        return;
      case GUMBO_TAG_HR:
        end_block();
        emit(StoryBlockKind::Rule);
        return;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        heading(i, depth, n.tag == GUMBO_TAG_H1 ? 2 : static_cast<int>(n.tag - GUMBO_TAG_H1) + 1);
        return;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_MENU:
        end_block();
        lists_.push_back({n.tag == GUMBO_TAG_OL, 0});
        children(i, depth);
        end_block();
        lists_.pop_back();
        return;
      case GUMBO_TAG_LI:
        list_item(i, depth);
        return;
      case GUMBO_TAG_BLOCKQUOTE:
        end_block();
        ++quotes_;
        children(i, depth);
        end_block();
        --quotes_;
        return;
      case GUMBO_TAG_PRE:
        code_block(i);
        return;
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_KBD:
      case GUMBO_TAG_SAMP:
      case GUMBO_TAG_TT:
        marked(i, depth, Mark::Code);
        return;
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        marked(i, depth, Mark::Strong);
        return;
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        marked(i, depth, Mark::Emphasis);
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
          ++captions_;
          children(i, depth);
          end_block();
          --captions_;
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
    std::string plain = std::move(plain_);
    Line line = take_line();
    if (plain.empty()) return;
    // The title is written above the story; the story's own copy of it, or a first top heading, is not
    // repeated.
    if (plain == title_ || (out_.blocks.empty() && (map_.nodes[i].tag == GUMBO_TAG_H1 || mostly_title(plain)))) {
      return;
    }
    StoryBlock& block = emit(StoryBlockKind::Heading);
    block.level = static_cast<std::uint8_t>(level);
    block.line = std::move(line);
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

  // The byte a line's text ends with as the reader shows it (a link's number and an image end with a
  // bracket).
  char last_byte() const {
    const InlineRun& run = line_.runs.back();
    return run.kind == InlineRun::Kind::Text ? run.text.back() : ']';
  }

  // Text inside a marked element (code, strong, emphasis). A mark is kept only where it reads
  // unambiguously and costs the same whatever the nesting: a stretch that holds another mark, a
  // marker character or the end of a block is left unmarked.
  void marked(std::size_t i, int depth, Mark mark) {
    if (pending_space_ && !line_.runs.empty()) {
      append_text(" ");
      pending_space_ = false;
    }
    sealed_ = true;
    const std::size_t first = line_.runs.size();
    const std::size_t size_before = line_size_;
    const char byte_before = line_.runs.empty() ? ' ' : last_byte();
    const std::size_t serial = line_serial_;
    const std::size_t marks_before = line_.marks.size();
    const std::size_t stars_before = stars_;
    const std::size_t ticks_before = ticks_;
    const bool code = mark == Mark::Code;
    if (code) ++code_depth_;
    children(i, depth);
    if (code) --code_depth_;
    sealed_ = true;
    if (serial != line_serial_ || line_size_ <= size_before || line_.marks.size() != marks_before ||
        ticks_ != ticks_before || (!code && stars_ != stars_before)) {
      return;
    }
    if (!code) {
      // Emphasis opens only after a non-word character and closes only before one.
      if (base::is_word_byte(byte_before)) return;
      const GumboNode* node = map_.nodes[i].node;
      const GumboNode* parent = node->parent;
      if (parent) {
        const GumboVector& siblings = children_of(parent);
        const std::size_t next = node->index_within_parent + 1;
        if (next < siblings.length) {
          const auto* sibling = static_cast<const GumboNode*>(siblings.data[next]);
          if (sibling->type == GUMBO_NODE_TEXT && sibling->v.text.text[0] != '\0' &&
              base::is_word_byte(sibling->v.text.text[0])) {
            return;
          }
        }
      }
    }
    line_.marks.push_back({first, line_.runs.size(), mark});
  }

  // The current line, and the line started afresh.
  Line take_line() {
    Line line = std::move(line_);
    line_ = {};
    plain_.clear();
    line_size_ = 0;
    pending_space_ = false;
    sealed_ = false;
    ++line_serial_;
    return line;
  }

  void link(std::size_t i, int depth) {
    const std::size_t size_before = line_size_;
    children(i, depth);
    if (line_size_ <= size_before || captions_ > 0 || code_depth_ > 0) return;
    std::string_view href = attribute(map_.nodes[i].node, "href");
    if (href.empty() || is_same_page_reference(href)) return;
    // Once the list is full no address is made any more: resolving one costs the length of the base.
    if (link_bytes_left_ == 0) return;
    std::string address = resolve_reference(base_, href);
    std::string scheme = scheme_of(address);
    if (scheme != "http" && scheme != "https") return;
    address = shown_address(address);
    auto it = numbers_.find(address);
    if (it == numbers_.end()) {
      if (address.size() > link_bytes_left_) {
        link_bytes_left_ = 0;
        return;
      }
      link_bytes_left_ -= address.size();
      it = numbers_.emplace(address, out_.links.size() + 1).first;
      out_.links.push_back(address);
    }
    InlineRun& run = line_.runs.emplace_back();
    run.kind = InlineRun::Kind::Link;
    run.link = it->second;
    line_size_ += link_number_size(it->second);
    sealed_ = true;
  }

  void image(const GumboNode* node) {
    std::string alt = clean_line(attribute(node, "alt"));
    if (alt.empty()) return;
    bool space_before = false;
    if (pending_space_ || (!line_.runs.empty() && last_byte() != ' ')) {
      space_before = !line_.runs.empty();
      pending_space_ = false;
    }
    ++ticks_;  // the alt text is not looked at for markers: no mark holds an image
    line_size_ += (space_before ? 1 : 0) + 9 + alt.size();
    InlineRun& run = line_.runs.emplace_back();
    run.kind = InlineRun::Kind::Image;
    run.space_before = space_before;
    run.text = std::move(alt);
    sealed_ = true;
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
    // The line breaks that open the block are skipped before it is cut into lines.
    std::size_t start = 0;
    while (start < raw.size() && (raw[start] == '\n' || raw.compare(start, 2, "\r\n") == 0)) {
      start += raw[start] == '\n' ? 1 : 2;
    }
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
    StoryBlock& block = emit(StoryBlockKind::Code);
    block.language = std::move(language);
    block.code = std::move(lines);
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

  static bool is_cell(const GumboNode* node) {
    return is_element(node) && (node->v.element.tag == GUMBO_TAG_TD || node->v.element.tag == GUMBO_TAG_TH);
  }

  // A table of data (rows of short cells) as one table block; a table that lays out a page is read as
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
      for_children(r, [&](const GumboNode* child, std::size_t) { cells += is_cell(child) ? 1 : 0; });
      columns = std::max(columns, cells);
    }
    if (rows.empty() || columns < 2) return false;
    end_block();
    std::vector<std::vector<Line>> grid;
    std::size_t cells = 0;
    for (std::size_t r : rows) {
      auto& row = grid.emplace_back();
      bool empty = true;
      for_children(r, [&](const GumboNode* child, std::size_t index) {
        if (!is_cell(child)) return;
        ++in_cell_;
        if (!left_out_of_story(map_, index, story_)) children(index, kMaxDepth - 2);
        --in_cell_;
        empty = empty && plain_.empty();
        row.push_back(take_line());
      });
      if (empty) {
        grid.pop_back();
      } else {
        cells += row.size();
      }
    }
    if (grid.empty()) return true;
    // Short rows are filled to the widest while that at most doubles the table's cells: one row of
    // thousands of cells above thousands of rows of one would otherwise write their product.
    const bool fill = grid.size() * columns <= 2 * cells;
    StoryBlock& block = emit(StoryBlockKind::Table);
    block.rows = std::move(grid);
    block.columns = columns;
    block.fill_rows = fill;
    return true;
  }

  void space() {
    if (!line_.runs.empty() && last_byte() != ' ') pending_space_ = true;
  }

  // Appends prose to the line: to its last run, unless a mark or a link's number ended it.
  void append_text(std::string_view text) {
    if (sealed_ || line_.runs.empty() || line_.runs.back().kind != InlineRun::Kind::Text) {
      line_.runs.emplace_back();
      sealed_ = false;
    }
    line_.runs.back().text += text;
    plain_ += text;
    line_size_ += text.size();
  }

  // Inline text: white space collapsed, control characters and separators gone.
  void text(const char* raw) {
    const std::string safe = safe_inline(raw);
    std::size_t i = 0;
    while (i < safe.size()) {
      if (base::is_html_space(safe[i])) {
        space();
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < safe.size() && !base::is_html_space(safe[end])) {
        if (safe[end] == '*') ++stars_;
        if (safe[end] == '`') ++ticks_;
        ++end;
      }
      if (pending_space_) {
        append_text(" ");
        pending_space_ = false;
      }
      append_text(std::string_view(safe).substr(i, end - i));
      i = end;
    }
  }

  void line_break() {
    if (in_cell_ > 0) {
      space();
      return;
    }
    if (line_.runs.empty()) return;
    flush_line(true);
  }

  void end_block() {
    if (in_cell_ > 0) {
      space();
      return;
    }
    flush_line(false);
  }

  void flush_line(bool tight_after) {
    // Taken even when empty: a mark around the end of a block is no longer on its line.
    std::string plain = std::move(plain_);
    Line line = take_line();
    if (line.runs.empty()) return;
    if (out_.blocks.empty() && plain == title_) return;  // the headline, in whatever element the page put it
    const bool item = item_start_ && !lists_.empty();
    StoryBlock& block = emit(item ? StoryBlockKind::Item : StoryBlockKind::Paragraph);
    if (item) {
      block.number = lists_.back().ordered ? lists_.back().counter : 0;
      item_start_ = false;
    }
    block.caption = captions_ > 0;
    block.tight_after = tight_after;
    block.line = std::move(line);
  }

  // A new block of `kind` where the walk is now (inside its quotes and lists), for the caller to fill.
  StoryBlock& emit(StoryBlockKind kind) {
    StoryBlock& block = out_.blocks.emplace_back();
    block.kind = kind;
    block.quotes = static_cast<std::uint16_t>(quotes_);
    block.lists = static_cast<std::uint16_t>(lists_.size());
    return block;
  }

  const PageMap& map_;
  std::size_t story_;
  std::string_view title_;
  std::unordered_set<std::string_view> title_words_;
  std::string base_;
  std::size_t link_bytes_left_;
  const std::function<bool()>& interrupt_;
  std::size_t since_check_ = 0;
  StoryBlocks out_;
  std::unordered_map<std::string, std::size_t> numbers_;
  Line line_;                  // the current line
  std::string plain_;          // its Text runs, for the decisions that read it
  std::size_t line_size_ = 0;  // its bytes as the reader shows it, marks left out
  bool sealed_ = false;        // the next text starts a run of its own
  bool pending_space_ = false;
  std::vector<List> lists_;
  bool item_start_ = false;
  int quotes_ = 0;
  int captions_ = 0;
  int code_depth_ = 0;
  int in_cell_ = 0;
  std::size_t stars_ = 0;  // marker characters written into lines so far
  std::size_t ticks_ = 0;
  std::size_t line_serial_ = 0;  // lines taken so far
};

}  // namespace

std::string plain_text(const Line& line) {
  std::string out;
  for (const InlineRun& run : line.runs) {
    if (run.kind == InlineRun::Kind::Text) out += run.text;
  }
  return out;
}

StoryBlocks walk_story(const PageMap& map, std::size_t story, std::string_view title, std::string_view page_url,
                       std::size_t page_bytes, const std::function<bool()>& interrupt) {
  return StoryWalk(map, story, title, page_url, page_bytes, interrupt).run();
}

}  // namespace pressby
