#pragma once
// Where a page's story is. The page's elements are laid out once, in document order, with what each
// holds (text, link text, text of prose blocks, text of boilerplate blocks) summed bottom up, so every
// decision below reads numbers already computed: finding the story costs a few passes over the page,
// never a rescan per element.

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pressby {

// One element of the page, in document order (the element's descendants follow it up to `end`).
struct PageNode {
  const GumboInternalNode* node = nullptr;
  std::uint32_t parent = 0;
  std::uint32_t end = 0;  // one past the last descendant
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::uint16_t flags = 0;
  std::uint32_t own_text = 0;  // characters of the text directly inside (white space not counted)
  // Summed over the element and its descendants that are read:
  std::uint32_t text = 0;
  std::uint32_t link_text = 0;
  std::uint32_t inline_text = 0;  // text not inside a nested block: the element's own prose
  std::uint32_t inline_link = 0;
  std::uint32_t headings = 0;         // headings
  std::uint32_t linked_headings = 0;  // headings that are mostly a link elsewhere (teasers of an index)
  std::uint32_t code = 0;             // text of code blocks (<pre>)
  float good = 0;                     // text of prose blocks
  float bad = 0;                      // text of link lists and other boilerplate blocks
};

enum PageNodeFlag : std::uint16_t {
  kNodeUnread = 1,        // never read: scripts, styles, forms' controls, embedded documents
  kNodeBlock = 2,         // starts its own block of text
  kNodeBoilerplate = 4,   // navigation, headers and footers, share bars, comments, cookie banners...
  kNodeCandidate = 8,     // looks like boilerplate; becomes it unless it holds much of the page's prose
  kNodeContentHint = 16,  // says it holds the content (article, main, articleBody, content words)
  kNodeByline = 32,       // an author, date or byline line
  kNodeLinkList = 64,     // a block that is mostly links (menus, "related" lists, tag lists)
  kNodeNoProse = 128,     // a block without prose: only short labels and links
  kNodeHasMedia = 256,    // holds a heading, a paragraph, code, a table or an image
  kNodeInLink = 512,      // inside a link (a teaser card wrapped in one)
  kNodeStrong = 1024,     // a candidate that is boilerplate whatever it holds (comments, cookie notices)
  kNodeCaption = 2048,    // the caption of a picture or a table: shown, but not part of the running text
  kNodeWeakWords = 4096,  // a candidate only by class or id words that merely suggest boilerplate
  kNodeLink = 8192,       // a link elsewhere: an <a> but for a link within the page (href="#...")
};

struct PageMap {
  std::vector<PageNode> nodes;  // nodes[0] is the document
  std::uint8_t pass = 0;        // the pass the sums were made for (a stricter one found no story)
  bool unread(std::size_t i) const { return nodes[i].flags & (kNodeUnread | kNodeBoilerplate); }
};

// Lays the page out and sums what each element holds, for the strictest pass that finds a story on
// it: when the first finds none, rules are relaxed one at a time before the page is declined.
PageMap map_page(const GumboInternalNode* document);

// The element that holds the story, or nothing when the page has none worth trusting (too little
// prose, mostly links, or a list of teasers).
std::optional<std::size_t> find_story(const PageMap& map);

// Whether an element inside the story is left out of it: boilerplate, a link list, a block of labels.
bool left_out_of_story(const PageMap& map, std::size_t i, std::size_t story);

}  // namespace pressby
