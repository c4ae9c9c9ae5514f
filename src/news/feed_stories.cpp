#include "news/feed_stories.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "html/document.hpp"
#include "html/text.hpp"
#include "news/substring_index.hpp"

namespace pressby {
namespace {

using html::Element;

constexpr std::size_t kShortestLongText = 15;  // bytes of the raw text, as on the issue page

// The tag selectors of the shapes; their texts are constants that compile.
struct Tags {
  html::Selector p, span, h3, li, a;
};

const Tags& tags() {
  static const Tags built{.p = *html::Selector::compile("p"),
                          .span = *html::Selector::compile("span"),
                          .h3 = *html::Selector::compile("h3"),
                          .li = *html::Selector::compile("li"),
                          .a = *html::Selector::compile("a")};
  return built;
}

bool is_tag(Element element, const html::Selector& tag) { return tag.matches(element.node()); }

std::string link_text(Element link) {
  return std::string(html::trim_white_space(html::html_to_text(link.inner_html())));
}

// "Sponsor", "sponsored", "[ Sponsor ]": a label, not a sentence that mentions sponsors.
bool is_sponsor_label(std::string_view text) {
  text = html::trim_white_space(text);
  while (!text.empty() && (text.front() == '[' || text.front() == '(')) text = html::trim_white_space(text.substr(1));
  while (!text.empty() && (text.back() == ']' || text.back() == ')')) {
    text = html::trim_white_space(text.substr(0, text.size() - 1));
  }
  const std::string lower = base::ascii_lowered(text);
  return lower == "sponsor" || lower == "sponsored";
}

// Whether the element or one inside it is a sponsor label; walked with a stack of its own, since a
// feed's HTML may nest as deep as it likes.
bool carries_sponsor_label(Element element) {
  std::vector<Element> pending{element};
  while (!pending.empty()) {
    Element next = pending.back();
    pending.pop_back();
    if (is_sponsor_label(next.own_text())) return true;
    for (Element child : next.children()) pending.push_back(child);
  }
  return false;
}

// A story's link inside its element, or none when the element is no story of the shape.
using StoryLink = std::optional<Element> (*)(Element);

std::optional<Element> paragraph_link(Element paragraph) {
  auto span = paragraph.first_child();
  if (!span || !is_tag(*span, tags().span)) return std::nullopt;
  auto link = span->first_child();
  if (!link || !is_tag(*link, tags().a) || !link->attribute("href")) return std::nullopt;
  return link;
}

std::optional<Element> heading_link(Element heading) {
  auto link = heading.first_child();
  if (!link || !is_tag(*link, tags().a) || !link->attribute("href")) return std::nullopt;
  return link;
}

// Stories whose element is a `tag` with a link by `story_link`; the sponsor label is looked for in the
// element and its following siblings up to the next story.
NoveltyList block_stories(std::string_view html, const html::Selector& tag, StoryLink story_link) {
  html::Document document(html);
  NoveltyList list;
  std::vector<Element> elements = html::select_in_document_order(Element(document.root()), tag);
  std::vector<Element> stories;
  for (Element element : elements) {
    if (story_link(element)) stories.push_back(element);
  }
  for (std::size_t i = 0; i < stories.size(); ++i) {
    Element link = *story_link(stories[i]);
    std::string title = link_text(link);
    if (title.empty()) continue;
    bool sponsored = carries_sponsor_label(stories[i]);
    for (auto next = stories[i].next_sibling(); !sponsored && next; next = next->next_sibling()) {
      if (i + 1 < stories.size() && *next == stories[i + 1]) break;
      if (is_tag(*next, tag) && story_link(*next)) break;
      sponsored = carries_sponsor_label(*next);
    }
    if (sponsored) title += kSponsoredMark;
    list.novelties.push_back(Novelty{.title = std::move(title), .link = std::string(*link.attribute("href"))});
  }
  return list;
}

NoveltyList list_item_stories(std::string_view html) {
  html::Document document(html);
  NoveltyList list;
  SubstringIndex kept_links;
  for (Element item : html::select_in_document_order(Element(document.root()), tags().li)) {
    for (Element link : html::select_in_document_order(item, tags().a)) {
      const auto href = link.attribute("href");
      if (!href) continue;
      const std::string raw = html::html_to_text(link.inner_html());
      if (raw.size() < kShortestLongText || kept_links.contains(*href)) continue;
      kept_links.add(*href);
      list.novelties.push_back(Novelty{.title = std::string(html::trim_white_space(raw)), .link = std::string(*href)});
    }
  }
  return list;
}

}  // namespace

NoveltyList parse_feed_novelties(FeedStoryShape shape, std::string_view html) {
  switch (shape) {
    case FeedStoryShape::StoryParagraphs:
      return block_stories(html, tags().p, paragraph_link);
    case FeedStoryShape::HeadingLinks:
      return block_stories(html, tags().h3, heading_link);
    case FeedStoryShape::ListItemLinks:
      return list_item_stories(html);
    case FeedStoryShape::None:
      break;
  }
  return {};
}

}  // namespace pressby
