#include "html/parse_budget.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/ascii.hpp"
namespace pressby::html {

// ---- The arena ----------------------------------------------------------------------------------

// A large block's header; the last word is 0 where a small block's holds its size class.
struct ParseArena::LargeBlock {
  LargeBlock* prev;
  LargeBlock* next;
  std::size_t size;
  std::uint64_t size_class;
};

ParseArena::~ParseArena() {
  for (void* chunk : chunks_) std::free(chunk);
  while (large_ != nullptr) std::free(std::exchange(large_, large_->next));
}

void ParseArena::reserve(std::size_t bytes) { reserved_ += bytes; }

void* ParseArena::new_chunk_block(std::size_t total) {
  if (static_cast<std::size_t>(limit_ - cursor_) < total) {
    std::size_t size = std::max(next_chunk_size_, total);
    void* chunk = std::malloc(size);
    if (chunk == nullptr) throw std::bad_alloc();
    chunks_.push_back(chunk);
    reserve(size);
    cursor_ = static_cast<char*>(chunk);
    limit_ = cursor_ + size;
    next_chunk_size_ = std::min(next_chunk_size_ * 2, std::size_t{16} << 20);
  }
  void* block = cursor_;
  cursor_ += total;
  return block;
}

void* ParseArena::allocate(std::size_t size) {
  std::size_t size_class = std::max<std::size_t>(1, (size + kGranule - 1) / kGranule);
  if (size_class * kGranule <= kLargestSmall) {
    void* block = free_lists_[size_class];
    if (block != nullptr) {
      std::memcpy(&free_lists_[size_class], block, sizeof(void*));
      return block;
    }
    auto* header = static_cast<std::uint64_t*>(new_chunk_block(kGranule + size_class * kGranule));
    *header = size_class;
    return header + 1;
  }
  auto* large = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + size));
  if (large == nullptr) throw std::bad_alloc();
  *large = LargeBlock{.prev = nullptr, .next = large_, .size = size, .size_class = 0};
  if (large_ != nullptr) large_->prev = large;
  large_ = large;
  reserve(size);
  return large + 1;
}

void ParseArena::deallocate(void* block) {
  if (block == nullptr) return;
  std::uint64_t size_class;
  std::memcpy(&size_class, static_cast<char*>(block) - sizeof size_class, sizeof size_class);
  if (size_class != 0) {
    std::memcpy(block, &free_lists_[size_class], sizeof(void*));
    free_lists_[size_class] = block;
    return;
  }
  LargeBlock* large = static_cast<LargeBlock*>(block) - 1;
  if (large->prev != nullptr) large->prev->next = large->next;
  if (large->next != nullptr) large->next->prev = large->prev;
  if (large_ == large) large_ = large->next;
  reserved_ -= large->size;
  std::free(large);
}

void* ParseArena::allocate_for(void* arena, std::size_t size) {
  return static_cast<ParseArena*>(arena)->allocate(size);
}

void ParseArena::deallocate_for(void* arena, void* block) { static_cast<ParseArena*>(arena)->deallocate(block); }

// ---- The scan -----------------------------------------------------------------------------------

namespace {

using TagSet = std::array<bool, GUMBO_TAG_LAST + 1>;

constexpr TagSet tag_set(std::initializer_list<GumboTag> tags) {
  TagSet set{};
  for (GumboTag tag : tags) set[tag] = true;
  return set;
}

constexpr TagSet operator|(TagSet a, const TagSet& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] || b[i];
  return a;
}

// Where the scopes of the tree builder end. svg, math and select are added: the scan does not
// follow foreign content or select's own rules, so it never pops across them.
constexpr TagSet kScopeEnds =
    tag_set({GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
             GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SVG, GUMBO_TAG_MATH, GUMBO_TAG_SELECT});
constexpr TagSet kButtonScopeEnds = kScopeEnds | tag_set({GUMBO_TAG_BUTTON});
constexpr TagSet kListScopeEnds = kScopeEnds | tag_set({GUMBO_TAG_OL, GUMBO_TAG_UL});
constexpr TagSet kTableScopeEnds =
    tag_set({GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SVG, GUMBO_TAG_MATH, GUMBO_TAG_SELECT});

// The "special" elements: an end tag that meets one before its own element is ignored.
constexpr TagSet kSpecial = kScopeEnds | tag_set({GUMBO_TAG_ADDRESS,
                                                  GUMBO_TAG_AREA,
                                                  GUMBO_TAG_ARTICLE,
                                                  GUMBO_TAG_ASIDE,
                                                  GUMBO_TAG_BASE,
                                                  GUMBO_TAG_BASEFONT,
                                                  GUMBO_TAG_BGSOUND,
                                                  GUMBO_TAG_BLOCKQUOTE,
                                                  GUMBO_TAG_BODY,
                                                  GUMBO_TAG_BR,
                                                  GUMBO_TAG_BUTTON,
                                                  GUMBO_TAG_CENTER,
                                                  GUMBO_TAG_COL,
                                                  GUMBO_TAG_COLGROUP,
                                                  GUMBO_TAG_DD,
                                                  GUMBO_TAG_DETAILS,
                                                  GUMBO_TAG_DIR,
                                                  GUMBO_TAG_DIV,
                                                  GUMBO_TAG_DL,
                                                  GUMBO_TAG_DT,
                                                  GUMBO_TAG_EMBED,
                                                  GUMBO_TAG_FIELDSET,
                                                  GUMBO_TAG_FIGCAPTION,
                                                  GUMBO_TAG_FIGURE,
                                                  GUMBO_TAG_FOOTER,
                                                  GUMBO_TAG_FORM,
                                                  GUMBO_TAG_FRAME,
                                                  GUMBO_TAG_FRAMESET,
                                                  GUMBO_TAG_H1,
                                                  GUMBO_TAG_H2,
                                                  GUMBO_TAG_H3,
                                                  GUMBO_TAG_H4,
                                                  GUMBO_TAG_H5,
                                                  GUMBO_TAG_H6,
                                                  GUMBO_TAG_HEAD,
                                                  GUMBO_TAG_HEADER,
                                                  GUMBO_TAG_HGROUP,
                                                  GUMBO_TAG_HR,
                                                  GUMBO_TAG_IFRAME,
                                                  GUMBO_TAG_IMG,
                                                  GUMBO_TAG_INPUT,
                                                  GUMBO_TAG_ISINDEX,
                                                  GUMBO_TAG_LI,
                                                  GUMBO_TAG_LINK,
                                                  GUMBO_TAG_LISTING,
                                                  GUMBO_TAG_MAIN,
                                                  GUMBO_TAG_MENU,
                                                  GUMBO_TAG_META,
                                                  GUMBO_TAG_NAV,
                                                  GUMBO_TAG_NOEMBED,
                                                  GUMBO_TAG_NOFRAMES,
                                                  GUMBO_TAG_NOSCRIPT,
                                                  GUMBO_TAG_OL,
                                                  GUMBO_TAG_P,
                                                  GUMBO_TAG_PARAM,
                                                  GUMBO_TAG_PLAINTEXT,
                                                  GUMBO_TAG_PRE,
                                                  GUMBO_TAG_SCRIPT,
                                                  GUMBO_TAG_SECTION,
                                                  GUMBO_TAG_SOURCE,
                                                  GUMBO_TAG_STYLE,
                                                  GUMBO_TAG_SUMMARY,
                                                  GUMBO_TAG_TBODY,
                                                  GUMBO_TAG_TEXTAREA,
                                                  GUMBO_TAG_TFOOT,
                                                  GUMBO_TAG_THEAD,
                                                  GUMBO_TAG_TITLE,
                                                  GUMBO_TAG_TR,
                                                  GUMBO_TAG_TRACK,
                                                  GUMBO_TAG_UL,
                                                  GUMBO_TAG_WBR,
                                                  GUMBO_TAG_XMP,
                                                  GUMBO_TAG_MI,
                                                  GUMBO_TAG_MO,
                                                  GUMBO_TAG_MN,
                                                  GUMBO_TAG_MS,
                                                  GUMBO_TAG_MTEXT,
                                                  GUMBO_TAG_ANNOTATION_XML,
                                                  GUMBO_TAG_FOREIGNOBJECT,
                                                  GUMBO_TAG_DESC});

// Where the search for a p to close stops when a block starts: any special element, for the parser's
// rules differ in places (an open main keeps the paragraph open).
constexpr TagSet kParagraphSearchEnds = [] {
  TagSet set = kButtonScopeEnds | kSpecial;
  set[GUMBO_TAG_P] = false;
  return set;
}();

// Elements that never stay open.
constexpr TagSet kVoid = tag_set(
    {GUMBO_TAG_AREA,   GUMBO_TAG_BASE,    GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,     GUMBO_TAG_COL,
     GUMBO_TAG_EMBED,  GUMBO_TAG_FRAME,   GUMBO_TAG_HR,       GUMBO_TAG_IMG,     GUMBO_TAG_IMAGE,  GUMBO_TAG_INPUT,
     GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,    GUMBO_TAG_META,     GUMBO_TAG_PARAM,   GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,
     GUMBO_TAG_WBR,    GUMBO_TAG_ISINDEX, GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,    GUMBO_TAG_BODY});

// Start tags that close an open p element in button scope.
constexpr TagSet kClosesParagraph =
    tag_set({GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
             GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
             GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
             GUMBO_TAG_MENU,       GUMBO_TAG_NAV,     GUMBO_TAG_OL,     GUMBO_TAG_P,          GUMBO_TAG_SECTION,
             GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,      GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,
             GUMBO_TAG_H4,         GUMBO_TAG_H5,      GUMBO_TAG_H6,     GUMBO_TAG_PRE,        GUMBO_TAG_LISTING,
             GUMBO_TAG_LI,         GUMBO_TAG_DD,      GUMBO_TAG_DT,     GUMBO_TAG_HR,         GUMBO_TAG_XMP});

// End tags of special blocks: in default scope they pop to their element.
constexpr TagSet kBlockEnds =
    tag_set({GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
             GUMBO_TAG_CENTER,   GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,        GUMBO_TAG_DL,
             GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,     GUMBO_TAG_HEADER,
             GUMBO_TAG_HGROUP,   GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
             GUMBO_TAG_OL,       GUMBO_TAG_PRE,        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,
             GUMBO_TAG_DD,       GUMBO_TAG_DT,         GUMBO_TAG_APPLET,  GUMBO_TAG_MARQUEE,    GUMBO_TAG_OBJECT});

constexpr TagSet kTableEnds = tag_set({GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR,
                                       GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP});

constexpr TagSet kHeadings =
    tag_set({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});

// Elements whose content is text up to their own end tag (outside foreign content).
constexpr TagSet kRawText = tag_set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
                                     GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES});

// HTML start tags that leave svg or math content.
constexpr TagSet kBreaksOutOfForeign =
    kHeadings |
    tag_set({GUMBO_TAG_B,       GUMBO_TAG_BIG,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,  GUMBO_TAG_BR,   GUMBO_TAG_CENTER,
             GUMBO_TAG_CODE,    GUMBO_TAG_DD,   GUMBO_TAG_DIV,        GUMBO_TAG_DL,    GUMBO_TAG_DT,   GUMBO_TAG_EM,
             GUMBO_TAG_EMBED,   GUMBO_TAG_HEAD, GUMBO_TAG_HR,         GUMBO_TAG_I,     GUMBO_TAG_IMG,  GUMBO_TAG_LI,
             GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META,       GUMBO_TAG_NOBR,  GUMBO_TAG_OL,   GUMBO_TAG_P,
             GUMBO_TAG_PRE,     GUMBO_TAG_RUBY, GUMBO_TAG_S,          GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRONG,
             GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,  GUMBO_TAG_SUP,        GUMBO_TAG_TABLE, GUMBO_TAG_TT,   GUMBO_TAG_U,
             GUMBO_TAG_UL,      GUMBO_TAG_VAR});

// Elements inside foreign content whose children are HTML again.
constexpr TagSet kIntegrationPoints =
    tag_set({GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE, GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN,
             GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});

constexpr TagSet kFormatting = tag_set({GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                                        GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                                        GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});

// Elements that put a marker on the list of active formatting elements.
constexpr TagSet kMarkers = tag_set({GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TD, GUMBO_TAG_TH,
                                     GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE});

// Start tags after which the parser may have popped open formatting elements.
constexpr TagSet kMayPop =
    kClosesParagraph | kTableEnds |
    tag_set({GUMBO_TAG_A,        GUMBO_TAG_NOBR,    GUMBO_TAG_BUTTON,    GUMBO_TAG_SELECT,   GUMBO_TAG_OPTION,
             GUMBO_TAG_OPTGROUP, GUMBO_TAG_FORM,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_FRAMESET, GUMBO_TAG_RB,
             GUMBO_TAG_RP,       GUMBO_TAG_RT,      GUMBO_TAG_RTC,       GUMBO_TAG_MENUITEM, GUMBO_TAG_BODY,
             GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,    GUMBO_TAG_MAIN,      GUMBO_TAG_TEXTAREA, GUMBO_TAG_XMP,
             GUMBO_TAG_IFRAME,   GUMBO_TAG_NOEMBED, GUMBO_TAG_NOSCRIPT,  GUMBO_TAG_IMAGE,    GUMBO_TAG_ISINDEX,
             GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN});

// Finds `needle` (lower-case ASCII) in text from `from` on, ignoring the case of the text's letters.
std::size_t find_folded(std::string_view text, std::size_t from, std::string_view needle) {
  while (from < text.size()) {
    std::size_t at = text.find(needle[0], from);
    std::size_t upper = needle[0] >= 'a' && needle[0] <= 'z' ? text.find(static_cast<char>(needle[0] - 32), from)
                                                             : std::string_view::npos;
    at = std::min(at, upper);
    if (at == std::string_view::npos) return at;
    if (equals_ignoring_ascii_case(text.substr(at, needle.size()), needle)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// An entry of the list of active formatting elements: an element, or a marker (tag LAST).
// An upper bound of the attributes in a tag's attribute text: the words outside quotes.
std::size_t attribute_count(std::string_view attributes) {
  std::size_t count = 0;
  char quote = 0;
  bool in_word = false;
  for (char c : attributes) {
    if (quote != 0) {
      quote = c == quote ? 0 : quote;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    bool word = !is_html_space(c) && c != '/' && c != '=';
    if (word && !in_word) ++count;
    in_word = word;
  }
  return count;
}

struct Active {
  GumboTag tag;
  std::string_view attributes;
  std::uint64_t clone_bytes;
};

struct Open {
  GumboTag tag;
  std::string_view name;  // as written, for tags gumbo has no constant for
  bool foreign;
};

class Scan {
 public:
  Scan(std::string_view html, const ParseLimits& limits) : html_(html), limits_(limits) {}

  ParseWork run() {
    std::size_t pos = 0;
    while (pos < html_.size() && within_limits()) {
      std::size_t lt = html_.find('<', pos);
      if (lt != pos) text();
      if (lt == std::string_view::npos || lt + 1 >= html_.size()) break;
      pos = markup(lt);
    }
    return work_;
  }

 private:
  // Reads the markup at a '<' and returns where the scan goes on.
  std::size_t markup(std::size_t lt) {
    char next = html_[lt + 1];
    if (next == '!') return declaration(lt);
    if (next == '?') return after_gt(lt + 1);
    bool end = next == '/';
    std::size_t name_start = lt + (end ? 2 : 1);
    if (name_start >= html_.size() || !is_ascii_alpha(html_[name_start])) return lt + 1;
    std::size_t name_end = name_start;
    while (name_end < html_.size() && !is_html_space(html_[name_end]) && html_[name_end] != '/' &&
           html_[name_end] != '>') {
      ++name_end;
    }
    std::string_view name = html_.substr(name_start, name_end - name_start);
    auto [tag_end, self_closing] = tag_close(name_end);
    GumboTag tag = tag_of(name);
    work_.stack_steps += stack_.size() + 3;  // html, head or body and the tokens' own walks
    if (!end) ++work_.elements;
    if (end) {
      maybe_popped_ = true;
      end_tag(tag, name);
      return tag_end;
    }
    std::string_view attributes = html_.substr(name_end, tag_end - name_end);
    // Start tags other than blocks and table parts re-create formatting elements as text does; some
    // pop first (an open a, nobr or button, an option), so a pop counts before them.
    if (kMayPop[tag] || kSpecial[tag]) maybe_popped_ = true;
    if (!kClosesParagraph[tag] && !kTableEnds[tag]) text();
    start_tag(tag, name, self_closing, attributes);
    if (kFormatting[tag] && !current_foreign()) add_active(tag, attributes);
    if (kMarkers[tag]) active_.push_back(Active{.tag = GUMBO_TAG_LAST, .attributes = {}, .clone_bytes = 0});
    if (tag == GUMBO_TAG_PLAINTEXT && !current_foreign()) return html_.size();
    if (kRawText[tag] && !stack_.empty() && stack_.back().tag == tag && !stack_.back().foreign) {
      return raw_text_end(tag_end, name);
    }
    return tag_end;
  }

  // "<!--" comments, "<![CDATA[" sections in foreign content, doctypes and other "<!" markup.
  std::size_t declaration(std::size_t lt) {
    std::string_view rest = html_.substr(lt);
    if (rest.starts_with("<!--")) {
      std::size_t from = lt + 4;
      if (html_.substr(from).starts_with(">")) return from + 1;
      if (html_.substr(from).starts_with("->")) return from + 2;
      while (true) {
        std::size_t dashes = html_.find("--", from);
        if (dashes == std::string_view::npos) return html_.size();
        std::string_view after = html_.substr(dashes + 2);
        if (after.starts_with(">")) return dashes + 3;
        if (after.starts_with("!>")) return dashes + 4;
        from = dashes + 1;
      }
    }
    if (rest.starts_with("<![CDATA[") && current_foreign()) {
      std::size_t close = html_.find("]]>", lt + 9);
      return close == std::string_view::npos ? html_.size() : close + 3;
    }
    return after_gt(lt + 2);
  }

  std::size_t after_gt(std::size_t from) {
    std::size_t gt = html_.find('>', from);
    return gt == std::string_view::npos ? html_.size() : gt + 1;
  }

  // The end of a tag from after its name: the first '>' outside quoted attribute values.
  std::pair<std::size_t, bool> tag_close(std::size_t from) {
    char quote = 0;
    bool after_equals = false;
    for (std::size_t i = from; i < html_.size(); ++i) {
      char c = html_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '>') return {i + 1, i > from && html_[i - 1] == '/'};
      if ((c == '"' || c == '\'') && after_equals) {
        quote = c;
        after_equals = false;
        continue;
      }
      if (c == '=') {
        after_equals = true;
      } else if (!is_html_space(c)) {
        after_equals = false;
      }
    }
    return {html_.size(), false};
  }

  std::size_t raw_text_end(std::size_t from, std::string_view name) {
    const std::string lowered = ascii_lowered(name);
    std::size_t at = from;
    while (true) {
      at = html_.find("</", at);
      if (at == std::string_view::npos) return html_.size();
      if (equals_ignoring_ascii_case(html_.substr(at + 2, lowered.size()), lowered)) return at;  // the end tag pops it
      at += 2;
    }
  }

  static GumboTag tag_of(std::string_view name) {
    char lowered[32];
    if (name.size() > sizeof lowered) return GUMBO_TAG_UNKNOWN;
    for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = ascii_lower(name[i]);
    return gumbo_tagn_enum(lowered, static_cast<unsigned>(name.size()));
  }

  bool current_foreign() const { return !stack_.empty() && stack_.back().foreign; }

  bool same(const Open& open, GumboTag tag, std::string_view name) const {
    return open.tag == tag && (tag != GUMBO_TAG_UNKNOWN || equals_ignoring_ascii_case(open.name, name));
  }

  // The index of the nearest open element that `is_target` accepts, if no element of `ends` (or,
  // with `stop_at_special`, no special element) lies above it.
  template <class Target>
  std::optional<std::size_t> find_open(Target&& is_target, const TagSet& ends) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++work_.stack_steps;
      if (is_target(stack_[i])) return i;
      if (ends[stack_[i].tag]) return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> find_tag(GumboTag tag, const TagSet& ends) {
    if (counts_[tag] == 0) return std::nullopt;
    return find_open([tag](const Open& open) { return open.tag == tag; }, ends);
  }

  void pop_to(std::size_t index) {
    while (stack_.size() > index) {
      if (kMarkers[stack_.back().tag]) clear_active_to_marker();
      --counts_[stack_.back().tag];
      stack_.pop_back();
    }
  }

  void push(GumboTag tag, std::string_view name, bool foreign) {
    stack_.push_back(Open{.tag = tag, .name = name, .foreign = foreign});
    ++counts_[tag];
    work_.max_depth = std::max(work_.max_depth, stack_.size() + 3);
  }

  void start_tag(GumboTag tag, std::string_view name, bool self_closing, std::string_view attributes) {
    bool breaks_out = kBreaksOutOfForeign[tag] ||
                      (tag == GUMBO_TAG_FONT && (find_folded(attributes, 0, "color") != std::string_view::npos ||
                                                 find_folded(attributes, 0, "face") != std::string_view::npos ||
                                                 find_folded(attributes, 0, "size") != std::string_view::npos));
    bool in_foreign = current_foreign() && !breaks_out && !kIntegrationPoints[stack_.back().tag];
    if (in_foreign || tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) {
      if (!self_closing) push(tag, name, true);
      return;
    }
    if (current_foreign()) {
      // Leaving foreign content: the parser pops it first, which the scan leaves on its stack.
      push(tag, name, false);
      return;
    }
    if (kClosesParagraph[tag]) {
      // Only across elements that surely do not end the button scope for the parser.
      if (auto p = find_tag(GUMBO_TAG_P, kParagraphSearchEnds)) pop_to(*p);
    }
    switch (tag) {
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT: {
        // An open list item of the same kind closes, unless a special element other than
        // address, div or p lies above it.
        bool definition = tag != GUMBO_TAG_LI;
        for (std::size_t i = stack_.size(); i-- > 0;) {
          ++work_.stack_steps;
          GumboTag open = stack_[i].tag;
          if (definition ? (open == GUMBO_TAG_DD || open == GUMBO_TAG_DT) : open == GUMBO_TAG_LI) {
            pop_to(i);
            break;
          }
          if (kSpecial[open] && open != GUMBO_TAG_ADDRESS && open != GUMBO_TAG_DIV && open != GUMBO_TAG_P) break;
        }
        break;
      }
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTION) pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        if (!stack_.empty() && kHeadings[stack_.back().tag]) pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (counts_[GUMBO_TAG_TD] + counts_[GUMBO_TAG_TH] > 0) {
          auto cell =
              find_open([](const Open& o) { return o.tag == GUMBO_TAG_TD || o.tag == GUMBO_TAG_TH; }, kTableScopeEnds);
          if (cell) pop_to(*cell);
        }
        implied_table_parents(tag);
        break;
      case GUMBO_TAG_TR:
        if (auto row = find_tag(GUMBO_TAG_TR, kTableScopeEnds)) pop_to(*row);
        implied_table_parents(tag);
        break;
      default:
        break;
    }
    if (!kVoid[tag]) push(tag, name, false);
  }

  // A row or cell put straight into a table gets the row group (and row) the parser adds.
  void implied_table_parents(GumboTag tag) {
    if (stack_.empty()) return;
    GumboTag current = stack_.back().tag;
    if (current == GUMBO_TAG_TABLE) push(GUMBO_TAG_TBODY, {}, false);
    current = stack_.back().tag;
    bool group = current == GUMBO_TAG_TBODY || current == GUMBO_TAG_THEAD || current == GUMBO_TAG_TFOOT;
    if (tag != GUMBO_TAG_TR && group) push(GUMBO_TAG_TR, {}, false);
  }

  void end_tag(GumboTag tag, std::string_view name) {
    if (stack_.empty()) return;
    if (stack_.back().foreign) {
      // In foreign content an end tag closes the nearest element of its name.
      if (auto open = find_open([&](const Open& o) { return same(o, tag, name); }, kSpecial)) pop_to(*open);
      return;
    }
    std::optional<std::size_t> open;
    if (tag == GUMBO_TAG_P) {
      open = find_tag(tag, kButtonScopeEnds);
    } else if (tag == GUMBO_TAG_LI) {
      open = find_tag(tag, kListScopeEnds);
    } else if (kHeadings[tag]) {
      open = find_open([](const Open& o) { return kHeadings[o.tag]; }, kScopeEnds);
    } else if (kTableEnds[tag] || tag == GUMBO_TAG_SELECT) {
      open = find_tag(tag, kTableScopeEnds);
    } else if (kBlockEnds[tag]) {
      open = find_tag(tag, kScopeEnds);
    } else if (tag == GUMBO_TAG_FORM || tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
      if (stack_.back().tag == tag) open = stack_.size() - 1;
    } else if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BR || kVoid[tag]) {
      return;
    } else {
      // Formatting elements and every other element: closed only with no special element above.
      open = find_open([&](const Open& o) { return same(o, tag, name); }, kSpecial);
      // An active formatting element leaves the list when it closes, or when it is no longer open.
      if (kFormatting[tag] && (open || counts_[tag] == 0)) remove_last_active(tag);
    }
    if (open) pop_to(*open);
  }

  bool within_limits() const { return !exceeds(work_, limits_); }

  // Text re-creates every formatting element that a pop closed and that is still active. The scan
  // does not follow which ones are open: after anything that may have popped, it counts them all.
  void text() {
    if (!maybe_popped_) return;
    maybe_popped_ = false;
    work_.clone_bytes += active_bytes_;
    work_.elements += active_.size();
    work_.stack_steps += active_.size();
  }

  void add_active(GumboTag tag, std::string_view attributes) {
    // At most three entries of one tag and attributes after the last marker (the "Noah's Ark" rule).
    std::size_t same = 0;
    std::size_t earliest = active_.size();
    for (std::size_t i = active_.size(); i-- > 0 && active_[i].tag != GUMBO_TAG_LAST;) {
      ++work_.stack_steps;
      if (active_[i].tag == tag && active_[i].attributes == attributes) {
        ++same;
        earliest = i;
      }
    }
    if (same >= 3) remove_active(earliest);
    // A clone is a node with a copy of every attribute: name, value and a record of its own.
    std::uint64_t bytes = 256 + 2 * attributes.size() + 96 * attribute_count(attributes);
    active_.push_back(Active{.tag = tag, .attributes = attributes, .clone_bytes = bytes});
    active_bytes_ += bytes;
  }

  void remove_active(std::size_t index) {
    active_bytes_ -= active_[index].clone_bytes;
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
    work_.stack_steps += active_.size() - index;
  }

  // The last active entry of a tag after the last marker, as an end tag of that element removes it.
  void remove_last_active(GumboTag tag) {
    for (std::size_t i = active_.size(); i-- > 0 && active_[i].tag != GUMBO_TAG_LAST;) {
      ++work_.stack_steps;
      if (active_[i].tag == tag) {
        remove_active(i);
        return;
      }
    }
  }

  void clear_active_to_marker() {
    while (!active_.empty()) {
      Active last = active_.back();
      active_.pop_back();
      active_bytes_ -= last.clone_bytes;
      if (last.tag == GUMBO_TAG_LAST) return;
    }
  }

  std::string_view html_;
  ParseLimits limits_;
  bool maybe_popped_ = false;
  std::vector<Active> active_;
  std::uint64_t active_bytes_ = 0;
  ParseWork work_;
  std::vector<Open> stack_;
  std::array<std::uint32_t, GUMBO_TAG_LAST + 1> counts_{};
};

}  // namespace

ParseWork estimate_parse_work(std::string_view html, const ParseLimits& limits) { return Scan(html, limits).run(); }

}  // namespace pressby::html
