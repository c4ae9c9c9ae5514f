#include "article/article_content.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "html/nodes.hpp"

namespace pressby {

namespace {

using html::attribute;
using html::children_of;
using html::is_element;

// The extractor's tuning, in one place: what each number weighs, its value and why. A change here is
// judged by the scorer's figures on both sets of marked pages, per source and per half, never on one
// page.

// A block is link text rather than prose when more than this share of its own text is in links.
constexpr float kMaxProseLinkShare = 0.33F;
// A paragraph is a sentence with its links, so it may hold more of them before it is a link list.
constexpr float kMaxParagraphLinkShare = 0.5F;
// Short text in a generic box ("Share", "Menu", "Advertisement") counts this much of its length as
// boilerplate; in a paragraph, item or cell short text is ordinary prose and counts as nothing.
constexpr float kShortLabelWeight = 0.5F;
// A heading is a link elsewhere (a teaser's title) when at least this share of its text is a link.
constexpr std::uint32_t kLinkedHeadingTenths = 6;
// A card with one heading that links elsewhere and less prose than this is a teaser, not a story.
constexpr float kMaxTeaserProse = 400;
// A candidate for boilerplate that says it holds the content is kept when it holds more than this
// share of the page's prose; any other weak candidate when it holds more than the second share (a
// page wrapper named "has-sidebar").
constexpr float kContentCandidateShare = 0.2F;
constexpr float kPageWrapperShare = 0.5F;
// Even a part named like comments or share buttons is the page when it holds this share of its prose.
constexpr float kStrongWrapperShare = 0.8F;
// An element that says it holds the content (article, main, articleBody, content class words) scores
// this much more than its prose alone.
constexpr float kContentHintBonus = 1.15F;
// Scores this close are a tie, which the innermost element wins (an ancestor wraps the same prose).
constexpr float kTie = 0.0001F;
// A part that holds this share of the chosen element's prose is the story, the rest teasers around it.
constexpr float kMostOfTheProse = 0.75F;
// A block is a link list (menus, "related" lists, tag lists) when more than half its text is links;
// a story that is, is no story.
constexpr std::uint32_t kLinkListHalves = 2;
// A page of teasers: at least this many headings that link elsewhere, half of all headings or more,
// and less prose than kTeaserProsePerHeading under each.
constexpr std::uint32_t kMinTeaserHeadings = 4;
constexpr std::uint32_t kLinkedHeadingHalves = 2;
constexpr float kTeaserProsePerHeading = 400;
// A byline block is short: less text than this, and less prose than the second number.
constexpr std::uint32_t kMaxBylineText = 200;
constexpr float kMaxBylineProse = 100;

// The passes over a page. The first trusts only plain articles; when it finds none, each next pass
// relaxes one more rule before the page is declined ("no article found" is left for index pages, link
// farms and tiny pages): first the weak class words ("footer", "widget", "menu"... of page builders
// that name everything so), then shorter paragraphs, then prose outside paragraphs (text in generic
// boxes and cells, short items).
struct Pass {
  bool weak_class_words;         // class and id words that only suggest boilerplate make candidates
  std::uint32_t min_prose_text;  // characters of own text that make a generic block prose
  bool short_text_anywhere;      // short text in a generic box is prose too, not a label
  float min_story_prose;         // the least prose a story holds
};
constexpr Pass kPasses[] = {
    {true, 25, false, 250},
    {false, 25, false, 250},
    {false, 25, false, 150},
    {false, 10, true, 150},
};

// Elements whose content is never prose: code that runs, styles, embedded documents and pictures,
// form controls, the head.
bool never_read(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
      return true;
    default:
      return false;
  }
}

// Elements that are text-level (phrasing content): their text belongs to the block around them.
bool is_inline(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

bool is_heading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

// Blocks whose short text is ordinary in prose (a short paragraph, list item or cell), unlike a short
// label in a generic box ("Share", "Menu", "Advertisement").
bool short_text_is_prose(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return true;
    default:
      return false;
  }
}

// Word stems of class and id names. Boilerplate stems match anywhere in a name ("sharebar",
// "post-comments"); the short words only as whole words ("nav", "ad"), so "header" never matches
// "ad" and "download" never matches "ad".
// Stems of parts that are never the story, however much prose they hold (comments, cookie notices).
constexpr std::array kStrongBoilerplateStems = {
    "comment", "disqus", "cookie",  "consent",   "gdpr",         "newsletter", "subscri",  "signup",
    "popup",   "modal",  "related", "recommend", "outbrain",     "taboola",    "advert",   "sponsor",
    "sharing", "share-", "social",  "promo",     "more-stories", "read-more",  "readmore",
};
// Names that hold a boilerplate stem and say the opposite: a CMS's "node--promoted" is a story chosen
// for the front page.
constexpr std::array kNotBoilerplateNames = {"promoted"};
// Stems of parts that are usually not the story, unless they hold most of the page's prose (a page
// wrapper named "has-sidebar").
constexpr std::array kBoilerplateStems = {
    "sidebar",    "breadcrumb",    "footer",          "navbar",  "navigation", "menu",   "masthead",   "toolbar",
    "pagination", "pager",         "trending",        "popular", "widget",     "banner", "skiplink",   "skip-link",
    "sr-only",    "screen-reader", "visually-hidden", "follow",  "login",      "donate", "author-bio", "authorbio",
    "tags",       "taglist",       "tag-list",        "topics",  "header",
};
constexpr std::array kBoilerplateWords = {"nav", "ad", "ads", "tag", "bio", "share", "modal", "nocontent"};
// Class names that hide what they hold, matched only as whole class names: "overflow-hidden" or
// "hidden-xs" hide nothing from a reader.
constexpr std::array kHidingClasses = {"hidden", "hide", "is-hidden", "d-none", "invisible"};
constexpr std::array kScreenHidingPrefixes = {"hidden-", "hide-"};
constexpr std::array kContentStems = {"article", "content",  "entry",     "post-body", "postbody",  "story",
                                      "prose",   "markdown", "blog-post", "main-text", "body-text", "article-body"};
constexpr std::array kBylineStems = {"byline", "author", "dateline", "timestamp", "publish",
                                     "posted", "date",   "meta",     "time"};

// Which stem lists a class and id text holds a stem of, found in one pass over the text: at each
// position only the stems that begin with its character are compared.
enum StemKind : std::uint8_t {
  kStemContent = 1,
  kStemStrong = 2,
  kStemBoilerplate = 4,
  kStemByline = 8,
  kStemCaption = 16,
};

class StemFinder {
 public:
  StemFinder() {
    add(kContentStems, kStemContent);
    add(kStrongBoilerplateStems, kStemStrong);
    add(kBoilerplateStems, kStemBoilerplate);
    add(kBylineStems, kStemByline);
    add(std::array{"caption"}, kStemCaption);
  }

  std::uint8_t kinds_in(std::string_view text) const {
    std::uint8_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      for (const Stem& stem : by_first_[static_cast<unsigned char>(text[i])]) {
        if (!(found & stem.kind) && text.substr(i, stem.text.size()) == stem.text) found |= stem.kind;
      }
    }
    return found;
  }

 private:
  struct Stem {
    std::string_view text;
    std::uint8_t kind;
  };
  template <std::size_t N>
  void add(const std::array<const char*, N>& stems, std::uint8_t kind) {
    for (const char* stem : stems) by_first_[static_cast<unsigned char>(stem[0])].push_back({stem, kind});
  }
  std::array<std::vector<Stem>, 256> by_first_;
};

const StemFinder& stem_finder() {
  static const StemFinder finder;
  return finder;
}

template <std::size_t N>
bool has_word(std::string_view name, const std::array<const char*, N>& words) {
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && !base::is_ascii_alnum(name[i])) ++i;
    std::size_t start = i;
    while (i < name.size() && base::is_ascii_alnum(name[i])) ++i;
    std::string_view word = name.substr(start, i - start);
    for (const char* w : words) {
      if (word == w) return true;
    }
  }
  return false;
}

// Whether one of the white-space separated names of `names` answers `test`.
template <class Test>
bool any_class_name(std::string_view names, Test test) {
  std::size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && base::is_html_space(names[i])) ++i;
    const std::size_t start = i;
    while (i < names.size() && !base::is_html_space(names[i])) ++i;
    if (i > start && test(names.substr(start, i - start))) return true;
  }
  return false;
}

// Whether one of the names of `names` is one of `classes`.
template <std::size_t N>
bool has_class(std::string_view names, const std::array<const char*, N>& classes) {
  return any_class_name(names, [&](std::string_view name) {
    return std::ranges::any_of(classes, [&](const char* c) { return name == c; });
  });
}

// Whether one of the names of `names` starts with one of `prefixes`.
template <std::size_t N>
bool has_class_prefix(std::string_view names, const std::array<const char*, N>& prefixes) {
  return any_class_name(names, [&](std::string_view name) {
    return std::ranges::any_of(prefixes, [&](const char* p) { return name.starts_with(p); });
  });
}

// Whether an inline style hides the element.
bool hidden_by_style(std::string_view style_text) {
  std::string style = base::ascii_lowered(style_text);
  std::erase_if(style, [](char c) { return base::is_html_space(c); });
  return style.find("display:none") != std::string::npos || style.find("visibility:hidden") != std::string::npos;
}

// The flags an element earns by itself: its tag, its role, its class and id names. Its attributes are
// read in one pass; `names` is a buffer the caller keeps from one element to the next.
std::uint16_t own_flags(const GumboNode* node, GumboTag tag, std::string& names) {
  std::uint16_t flags = 0;
  if (never_read(tag)) return kNodeUnread;
  if (!is_inline(tag)) flags |= kNodeBlock;
  switch (tag) {
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_MENU:
      flags |= kNodeCandidate;
      break;
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
      flags |= kNodeContentHint;
      break;
    default:
      break;
  }
  std::string_view role, itemprop, class_names, id;
  bool in_page_link = false;
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
    const std::string_view name = a->name;  // gumbo gives attribute names in lower case
    const std::string_view value = a->value;
    if (name == "class") {
      class_names = value;
    } else if (name == "id") {
      id = value;
    } else if (name == "role") {
      role = value;
    } else if (name == "itemprop") {
      itemprop = value;
    } else if (name == "hidden") {
      flags |= kNodeCandidate;
    } else if (name == "aria-hidden") {
      if (value == "true") flags |= kNodeCandidate;
    } else if (name == "style") {
      if (hidden_by_style(value)) flags |= kNodeCandidate;
    } else if (name == "rel") {
      if (value == "author") flags |= kNodeByline;
    } else if (name == "href") {
      if (value.starts_with("#")) in_page_link = true;
    }
  }
  if (tag == GUMBO_TAG_A && !in_page_link) flags |= kNodeLink;
  if (role == "navigation" || role == "banner" || role == "contentinfo" || role == "complementary" ||
      role == "dialog" || role == "alertdialog" || role == "menu" || role == "menubar") {
    flags |= kNodeCandidate;
  } else if (role == "main" || role == "article") {
    flags |= kNodeContentHint;
  }
  if (itemprop.find("articleBody") != std::string_view::npos) flags |= kNodeContentHint;
  bool weak_words = false;
  names.assign(class_names);
  names += ' ';
  names += id;
  for (char& c : names) c = base::ascii_lower(c);
  if (names.size() > 1) {
    for (const char* name : kNotBoilerplateNames) {
      for (std::size_t at = names.find(name); at != std::string::npos; at = names.find(name, at)) {
        names.replace(at, std::strlen(name), std::strlen(name), ' ');
      }
    }
    const std::uint8_t stems = stem_finder().kinds_in(names);
    if (stems & kStemContent) flags |= kNodeContentHint;
    if (stems & kStemStrong) flags |= kNodeCandidate | kNodeStrong;
    if ((stems & kStemBoilerplate) || has_word(names, kBoilerplateWords)) {
      weak_words = true;
    }
    if (has_class(names, kHidingClasses)) flags |= kNodeCandidate;
    // Hidden on some screens only ("hidden-xs", "hide-for-small-only"): usually a sidebar or teasers
    // that a small screen can do without, so a weak candidate.
    if (has_class_prefix(names, kScreenHidingPrefixes)) weak_words = true;
    if (stems & kStemByline) flags |= kNodeByline;
    if (stems & kStemCaption) flags |= kNodeCaption;
  }
  // A candidate by its tag, role, hiding or strong words is one whatever else its names say.
  if (weak_words && !(flags & kNodeCandidate)) flags |= kNodeCandidate | kNodeWeakWords;
  if (tag == GUMBO_TAG_TIME || tag == GUMBO_TAG_ADDRESS) flags |= kNodeByline;
  if (tag == GUMBO_TAG_FIGCAPTION || tag == GUMBO_TAG_CAPTION) flags |= kNodeCaption;
  if (itemprop.find("author") != std::string_view::npos || itemprop.find("date") != std::string_view::npos) {
    flags |= kNodeByline;
  }
  return flags;
}

// Characters of a text, not counting white space (UTF-8 continuation bytes and no-break spaces
// aside).
std::uint32_t text_chars(const char* text) {
  std::uint32_t n = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!base::is_html_space(static_cast<char>(*p)) && !base::is_utf8_continuation(*p)) ++n;
  }
  return n;
}

// How much of a block's own text is prose and how much boilerplate. Code is text a reader came for,
// whatever its share of links or its length.
void value_block(PageNode& n, const Pass& pass) {
  const auto tag = static_cast<GumboTag>(n.tag);
  const float t = static_cast<float>(n.inline_text);
  if (t <= 0) return;
  const float links = static_cast<float>(n.inline_link);
  if (tag == GUMBO_TAG_PRE) {
    n.good += t;
    n.code += n.inline_text;
    return;
  }
  const float density = (n.flags & kNodeInLink) ? 1.0F : links / t;
  if (density > (tag == GUMBO_TAG_P ? kMaxParagraphLinkShare : kMaxProseLinkShare)) {
    n.bad += t;
  } else if (n.inline_text >= pass.min_prose_text && !is_heading(tag)) {
    n.good += t - links;
  } else if (!short_text_is_prose(tag) && !pass.short_text_anywhere) {
    n.bad += t * kShortLabelWeight;
  }
}

// Sums what each element holds, leaving out the unread ones (and the boilerplate, once known).
void sum_up(PageMap& map, const Pass& pass) {
  auto& nodes = map.nodes;
  for (auto& n : nodes) {
    n.text = n.inline_text = n.own_text;
    n.link_text = n.inline_link = 0;
    n.headings = n.linked_headings = 0;
    n.code = 0;
    n.good = n.bad = 0;
    n.flags &= static_cast<std::uint16_t>(~kNodeHasMedia);
  }
  for (std::size_t i = nodes.size(); i-- > 0;) {
    PageNode& n = nodes[i];
    const auto tag = static_cast<GumboTag>(n.tag);
    if (n.flags & kNodeLink) {
      n.link_text = n.text;
      n.inline_link = n.inline_text;
    }
    if (is_heading(tag)) {
      n.headings += 1;
      if (n.text > 0 && n.link_text * 10 >= n.text * kLinkedHeadingTenths) n.linked_headings += 1;
    }
    if (tag == GUMBO_TAG_P || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_IMG ||
        is_heading(tag)) {
      n.flags |= kNodeHasMedia;
    }
    if (n.flags & kNodeBlock) {
      value_block(n, pass);
      // A teaser card (a heading that links elsewhere over a line or two of blurb) is not prose of
      // this page, however well written.
      if (n.linked_headings == 1 && n.headings == 1 && n.good > 0 && n.good < kMaxTeaserProse &&
          tag != GUMBO_TAG_BODY) {
        n.bad += n.good;
        n.good = 0;
      }
    }
    if (i == 0 || map.unread(i)) continue;
    PageNode& p = nodes[n.parent];
    p.text += n.text;
    p.link_text += n.link_text;
    p.headings += n.headings;
    p.linked_headings += n.linked_headings;
    p.code += n.code;
    p.good += n.good;
    p.bad += n.bad;
    p.flags |= n.flags & kNodeHasMedia;
    if (!(n.flags & kNodeBlock)) {
      p.inline_text += n.inline_text;
      p.inline_link += n.inline_link;
    }
  }
}

// Weighs the page for one pass: which candidates are boilerplate, and which blocks are link lists or
// labels without prose.
void weigh(PageMap& map, const Pass& pass) {
  auto& nodes = map.nodes;
  for (auto& n : nodes) {
    n.flags &= static_cast<std::uint16_t>(~(kNodeBoilerplate | kNodeLinkList | kNodeNoProse));
  }
  // First without the boilerplate, to know how much of the page's prose each candidate holds: one
  // that holds much of it (a body or a page wrapper named "has-sidebar", a form around the whole
  // page) is the page, not boilerplate.
  sum_up(map, pass);
  const float page_good = nodes[0].good;
  bool any = false;
  for (auto& n : nodes) {
    if (!(n.flags & kNodeCandidate)) continue;
    if ((n.flags & kNodeWeakWords) && !pass.weak_class_words) continue;
    const auto tag = static_cast<GumboTag>(n.tag);
    // The page itself, and a part that says it holds the content and holds a good share of the prose.
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) continue;
    const bool says_content = (n.flags & kNodeContentHint) || tag == GUMBO_TAG_MAIN || tag == GUMBO_TAG_ARTICLE;
    const float share = page_good > 0 ? n.good / page_good : 0;
    if ((says_content && share > kContentCandidateShare) || (!(n.flags & kNodeStrong) && share > kPageWrapperShare) ||
        share > kStrongWrapperShare) {
      continue;
    }
    // A box named by weak words around code ("code-toolbar", a scrolling "overflow" box) holds the
    // story's code, not boilerplate.
    if ((n.flags & kNodeWeakWords) && n.code > 0 && n.code * 2 >= n.text) continue;
    n.flags |= kNodeBoilerplate;
    any = true;
  }
  if (any) sum_up(map, pass);
  for (auto& n : nodes) {
    if (!(n.flags & kNodeBlock) || n.tag == GUMBO_TAG_P || n.text == 0) continue;
    if (n.link_text * kLinkListHalves > n.text && n.tag != GUMBO_TAG_LI && !is_heading(static_cast<GumboTag>(n.tag))) {
      n.flags |= kNodeLinkList;
    }
    if (n.good == 0 && n.bad > 0 && !(n.flags & kNodeHasMedia)) n.flags |= kNodeNoProse;
  }
}

// The story under the pass the map was weighed for, or nothing.
std::optional<std::size_t> story_of(const PageMap& map) {
  const Pass& pass = kPasses[map.pass];
  const auto& nodes = map.nodes;
  std::optional<std::size_t> best;
  float best_score = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const PageNode& n = nodes[i];
    if (map.unread(i)) {
      i = n.end - 1;
      continue;
    }
    if (!(n.flags & kNodeBlock) || n.good <= 0) continue;
    float score = n.good - n.bad;
    if (n.flags & kNodeContentHint) score *= kContentHintBonus;
    // An ancestor ties with the element it wraps; the innermost wins.
    if (score > best_score * (1 + kTie)) {
      best_score = score;
      best = i;
    } else if (best && score >= best_score * (1 - kTie) && i > *best && i < nodes[*best].end) {
      best = i;
    }
  }
  if (!best) return std::nullopt;
  // A part that holds most of the chosen element's prose is the story, the rest teasers around it.
  for (bool deeper = true; deeper;) {
    deeper = false;
    const PageNode& chosen = nodes[*best];
    for (std::size_t c = *best + 1; c < chosen.end; c = nodes[c].end) {
      if (map.unread(c) || !(nodes[c].flags & kNodeBlock)) continue;
      if (nodes[c].good >= kMostOfTheProse * chosen.good && nodes[c].good - nodes[c].bad > 0) {
        best = c;
        deeper = true;
        break;
      }
    }
  }
  const PageNode& story = nodes[*best];
  if (story.good < pass.min_story_prose) return std::nullopt;
  if (story.link_text * kLinkListHalves > story.text) return std::nullopt;
  // A page of teasers: many headings that link elsewhere, little prose under each.
  if (story.linked_headings >= kMinTeaserHeadings && story.linked_headings * kLinkedHeadingHalves >= story.headings &&
      story.good < kTeaserProsePerHeading * static_cast<float>(story.linked_headings)) {
    return std::nullopt;
  }
  return best;
}

}  // namespace

PageMap map_page(const GumboNode* document) {
  PageMap map;
  auto& nodes = map.nodes;
  nodes.push_back({document, 0, 0, GUMBO_TAG_UNKNOWN, kNodeBlock});
  struct Frame {
    std::uint32_t index;
    unsigned next_child;
  };
  std::vector<Frame> stack{{0, 0}};
  std::string names;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::uint32_t index = frame.index;
    const GumboNode* node = nodes[index].node;
    const GumboVector& children = children_of(node);
    if (frame.next_child >= children.length || (nodes[index].flags & kNodeUnread)) {
      nodes[index].end = static_cast<std::uint32_t>(nodes.size());
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children.data[frame.next_child++]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) {
      nodes[index].own_text += text_chars(child->v.text.text);
    } else if (is_element(child)) {
      const GumboTag tag = child->v.element.tag;
      const auto child_index = static_cast<std::uint32_t>(nodes.size());
      std::uint16_t flags = own_flags(child, tag, names);
      const PageNode& parent = nodes[index];
      if (parent.flags & (kNodeInLink | kNodeLink)) flags |= kNodeInLink;
      nodes.push_back({child, index, 0, tag, flags});
      stack.push_back({child_index, 0});
    }
  }
  // The first pass that finds a story is the one the map keeps; with none, the first pass's weights.
  for (std::uint8_t pass = 0; pass < std::size(kPasses); ++pass) {
    map.pass = pass;
    weigh(map, kPasses[pass]);
    if (story_of(map)) return map;
  }
  map.pass = 0;
  weigh(map, kPasses[0]);
  return map;
}

std::optional<std::size_t> find_story(const PageMap& map) { return story_of(map); }

bool left_out_of_story(const PageMap& map, std::size_t i, std::size_t story) {
  const PageNode& n = map.nodes[i];
  if (map.unread(i)) return true;
  if (i == story) return false;
  if (n.flags & (kNodeLinkList | kNodeNoProse)) return true;
  // A byline block; a date or a name inside a sentence stays in it.
  return (n.flags & kNodeByline) && (n.flags & kNodeBlock) && n.text < kMaxBylineText && n.good < kMaxBylineProse;
}

}  // namespace pressby
