#include "article/article_content.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "html/nodes.hpp"

namespace pressby {

namespace {

using html::attribute;
using html::children_of;
using html::is_element;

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
// Stems of parts that are usually not the story, unless they hold most of the page's prose (a page
// wrapper named "has-sidebar").
constexpr std::array kBoilerplateStems = {
    "sidebar",    "breadcrumb",    "footer",          "navbar",  "navigation", "menu",   "masthead",   "toolbar",
    "pagination", "pager",         "trending",        "popular", "widget",     "banner", "skiplink",   "skip-link",
    "sr-only",    "screen-reader", "visually-hidden", "follow",  "login",      "donate", "author-bio", "authorbio",
    "tags",       "taglist",       "tag-list",        "topics",  "header",
};
constexpr std::array kBoilerplateWords = {"nav",    "ad",   "ads",   "tag",   "bio",
                                          "hidden", "hide", "share", "modal", "nocontent"};
constexpr std::array kContentStems = {"article", "content",  "entry",     "post-body", "postbody",  "story",
                                      "prose",   "markdown", "blog-post", "main-text", "body-text", "article-body"};
constexpr std::array kBylineStems = {"byline", "author", "dateline", "timestamp", "publish",
                                     "posted", "date",   "meta",     "time"};

template <std::size_t N>
bool has_stem(std::string_view name, const std::array<const char*, N>& stems) {
  for (const char* stem : stems) {
    if (name.find(stem) != std::string_view::npos) return true;
  }
  return false;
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

bool hidden(const GumboNode* node) {
  if (gumbo_get_attribute(&node->v.element.attributes, "hidden")) return true;
  if (attribute(node, "aria-hidden") == "true") return true;
  std::string style = base::ascii_lowered(attribute(node, "style"));
  std::erase_if(style, [](char c) { return base::is_html_space(c); });
  return style.find("display:none") != std::string::npos || style.find("visibility:hidden") != std::string::npos;
}

// The flags an element earns by itself: its tag, its role, its class and id names.
std::uint16_t own_flags(const GumboNode* node, GumboTag tag) {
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
  if (hidden(node)) flags |= kNodeCandidate;
  std::string_view role = attribute(node, "role");
  if (role == "navigation" || role == "banner" || role == "contentinfo" || role == "complementary" ||
      role == "dialog" || role == "alertdialog" || role == "menu" || role == "menubar") {
    flags |= kNodeCandidate;
  } else if (role == "main" || role == "article") {
    flags |= kNodeContentHint;
  }
  std::string_view itemprop = attribute(node, "itemprop");
  if (itemprop.find("articleBody") != std::string_view::npos) flags |= kNodeContentHint;
  std::string names = base::ascii_lowered(attribute(node, "class"));
  names += ' ';
  names += base::ascii_lowered(attribute(node, "id"));
  if (names.size() > 1) {
    if (has_stem(names, kContentStems)) flags |= kNodeContentHint;
    if (has_stem(names, kStrongBoilerplateStems)) flags |= kNodeCandidate | kNodeStrong;
    if (has_stem(names, kBoilerplateStems) || has_word(names, kBoilerplateWords)) flags |= kNodeCandidate;
    if (has_stem(names, kBylineStems)) flags |= kNodeByline;
    if (names.find("caption") != std::string::npos) flags |= kNodeCaption;
  }
  if (tag == GUMBO_TAG_TIME || tag == GUMBO_TAG_ADDRESS) flags |= kNodeByline;
  if (tag == GUMBO_TAG_FIGCAPTION || tag == GUMBO_TAG_CAPTION) flags |= kNodeCaption;
  if (itemprop.find("author") != std::string_view::npos || itemprop.find("date") != std::string_view::npos) {
    flags |= kNodeByline;
  }
  if (attribute(node, "rel") == "author") flags |= kNodeByline;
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

// How much of a block's own text is prose and how much boilerplate.
void value_block(PageNode& n) {
  const auto tag = static_cast<GumboTag>(n.tag);
  const float t = static_cast<float>(n.inline_text);
  if (t <= 0) return;
  const float links = static_cast<float>(n.inline_link);
  if (tag == GUMBO_TAG_PRE) {
    n.good += t;
    return;
  }
  const float density = (n.flags & kNodeInLink) ? 1.0F : links / t;
  if (density > 0.33F) {
    n.bad += t;
  } else if (n.inline_text >= 25 && !is_heading(tag)) {
    n.good += t - links;
  } else if (!short_text_is_prose(tag)) {
    n.bad += t * 0.5F;
  }
}

// Sums what each element holds, leaving out the unread ones (and the boilerplate, once known).
void sum_up(PageMap& map) {
  auto& nodes = map.nodes;
  for (auto& n : nodes) {
    n.text = n.inline_text = n.own_text;
    n.link_text = n.inline_link = 0;
    n.headings = n.linked_headings = 0;
    n.good = n.bad = 0;
    n.flags &= static_cast<std::uint16_t>(~kNodeHasMedia);
  }
  for (std::size_t i = nodes.size(); i-- > 0;) {
    PageNode& n = nodes[i];
    const auto tag = static_cast<GumboTag>(n.tag);
    if (tag == GUMBO_TAG_A && !attribute(n.node, "href").starts_with("#")) {
      n.link_text = n.text;
      n.inline_link = n.inline_text;
    }
    if (is_heading(tag)) {
      n.headings += 1;
      if (n.text > 0 && n.link_text * 10 >= n.text * 6) n.linked_headings += 1;
    }
    if (tag == GUMBO_TAG_P || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_IMG ||
        is_heading(tag)) {
      n.flags |= kNodeHasMedia;
    }
    if (n.flags & kNodeBlock) {
      value_block(n);
      // A teaser card (a heading that links elsewhere over a line or two of blurb) is not prose of
      // this page, however well written.
      if (n.linked_headings == 1 && n.headings == 1 && n.good > 0 && n.good < 400 && tag != GUMBO_TAG_BODY) {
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
    p.good += n.good;
    p.bad += n.bad;
    p.flags |= n.flags & kNodeHasMedia;
    if (!(n.flags & kNodeBlock)) {
      p.inline_text += n.inline_text;
      p.inline_link += n.inline_link;
    }
  }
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
      std::uint16_t flags = own_flags(child, tag);
      const PageNode& parent = nodes[index];
      if ((parent.flags & kNodeInLink) ||
          (parent.tag == GUMBO_TAG_A && !attribute(parent.node, "href").starts_with("#"))) {
        flags |= kNodeInLink;
      }
      nodes.push_back({child, index, 0, tag, flags});
      stack.push_back({child_index, 0});
    }
  }

  // First without the boilerplate, to know how much of the page's prose each candidate holds: one
  // that holds much of it (a body or a page wrapper named "has-sidebar", a form around the whole
  // page) is the page, not boilerplate.
  sum_up(map);
  const float page_good = nodes[0].good;
  bool any = false;
  for (auto& n : nodes) {
    if (!(n.flags & kNodeCandidate)) continue;
    const auto tag = static_cast<GumboTag>(n.tag);
    // The page itself, and a part that says it holds the content and holds a good share of the prose.
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) continue;
    const bool says_content = (n.flags & kNodeContentHint) || tag == GUMBO_TAG_MAIN || tag == GUMBO_TAG_ARTICLE;
    const float share = page_good > 0 ? n.good / page_good : 0;
    if ((says_content && share > 0.2F) || (!(n.flags & kNodeStrong) && share > 0.5F)) continue;
    n.flags |= kNodeBoilerplate;
    any = true;
  }
  if (any) sum_up(map);
  for (auto& n : nodes) {
    if (!(n.flags & kNodeBlock) || n.tag == GUMBO_TAG_P || n.text == 0) continue;
    if (n.link_text * 2 > n.text && n.tag != GUMBO_TAG_LI && !is_heading(static_cast<GumboTag>(n.tag))) {
      n.flags |= kNodeLinkList;
    }
    if (n.good == 0 && n.bad > 0 && !(n.flags & kNodeHasMedia)) n.flags |= kNodeNoProse;
  }
  return map;
}

std::optional<std::size_t> find_story(const PageMap& map) {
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
    if (n.flags & kNodeContentHint) score *= 1.15F;
    // An ancestor ties with the element it wraps; the innermost wins.
    if (score > best_score * 1.0001F) {
      best_score = score;
      best = i;
    } else if (best && score >= best_score * 0.9999F && i > *best && i < nodes[*best].end) {
      best = i;
    }
  }
  if (!best) return std::nullopt;
  // A part that holds most of the chosen element's prose is the story, the rest teasers around it.
  constexpr float kMost = 0.75F;
  for (bool deeper = true; deeper;) {
    deeper = false;
    const PageNode& chosen = nodes[*best];
    for (std::size_t c = *best + 1; c < chosen.end; c = nodes[c].end) {
      if (map.unread(c) || !(nodes[c].flags & kNodeBlock)) continue;
      if (nodes[c].good >= kMost * chosen.good && nodes[c].good - nodes[c].bad > 0) {
        best = c;
        deeper = true;
        break;
      }
    }
  }
  const PageNode& story = nodes[*best];
  if (story.good < 250) return std::nullopt;
  if (story.link_text * 2 > story.text) return std::nullopt;
  // A page of teasers: many headings that link elsewhere, little prose under each.
  if (story.linked_headings >= 4 && story.linked_headings * 2 >= story.headings &&
      story.good < 400.0F * static_cast<float>(story.linked_headings)) {
    return std::nullopt;
  }
  return best;
}

bool left_out_of_story(const PageMap& map, std::size_t i, std::size_t story) {
  const PageNode& n = map.nodes[i];
  if (map.unread(i)) return true;
  if (i == story) return false;
  if (n.flags & (kNodeLinkList | kNodeNoProse)) return true;
  // A byline block; a date or a name inside a sentence stays in it.
  return (n.flags & kNodeByline) && (n.flags & kNodeBlock) && n.text < 200 && n.good < 100;
}

}  // namespace pressby
