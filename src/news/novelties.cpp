#include "news/novelties.hpp"

#include <optional>

#include "html/document.hpp"
#include "html/text.hpp"
#include "news/feed_fallback.hpp"
#include "news/library.hpp"
#include "news/sources.hpp"
#include "news/substring_index.hpp"

namespace pressby {
namespace {

using html::Element;
using html::html_to_text;
using html::trim_white_space;

constexpr std::size_t kShortestLongText = 15;  // bytes of the raw text, before trimming

const html::Selector& compiled_or_stop(const CompiledSelector& selector, std::string_view message) {
  if (!selector) fatal(message, selector.error().description);
  return *selector;
}

// One extraction: the stories found so far and, under the new-link rule, the links kept.
class Extraction {
 public:
  explicit Extraction(const Source& source) : source_(source) {}

  void item(Element element) {
    buffer_.clear();
    element.append_inner_html(buffer_);
    std::string raw = html::html_to_text(buffer_);
    std::string_view href = require(element.attribute("href"), source_.missing_href_message);
    if (!keep(raw, href)) return;
    list_.novelties.push_back(Novelty{.title = std::string(html::trim_white_space(raw)), .link = std::string(href)});
  }

  NoveltyList finish() && { return std::move(list_); }

 private:
  bool keep(std::string_view raw, std::string_view href) {
    switch (source_.keep) {
      case KeepRule::AnyText:
        return !raw.empty();
      case KeepRule::LongTextNewLink:
        if (raw.size() < kShortestLongText || kept_links_.contains(href)) return false;
        kept_links_.add(href);
        return true;
    }
    return false;
  }

  const Source& source_;
  NoveltyList list_;
  SubstringIndex kept_links_;
  std::string buffer_;
};

}  // namespace

NoveltyList parse_novelties(Lang lang, std::string_view html) {
  const Source& source = source_of(lang);
  html::Document document(html);
  const html::Selector& containers = compiled_or_stop(source.container_selector, source.container_selector_message);
  Extraction extraction(source);
  // Each level reads the outermost matches only: what a container, a story or a link holds is read
  // with it, once, however deeply the page nests them.
  for (Element container : html::select_outermost_in_creation_order(document, containers)) {
    const html::Selector& items = compiled_or_stop(source.item_selector, "Failed to get");
    if (!source.inner_item_selector) {
      for (Element item : html::select_outermost(container, items)) extraction.item(item);
      continue;
    }
    const html::Selector& inner = compiled_or_stop(*source.inner_item_selector, "Failed to get");
    for (Element outer : html::select_outermost(container, items)) {
      for (Element item : html::select_outermost(outer, inner)) extraction.item(item);
    }
  }
  return std::move(extraction).finish();
}

namespace {

// The issue page's stories, or, when it has none, those of the feed under `origin` (none: no feed read).
std::expected<NoveltyList, Error> novelties_of(Lang lang, std::string_view issue_link,
                                               std::optional<std::string> origin, Notices* notices) {
  std::string page = page_text(issue_link, PageKind::Lasting);
  const std::string hint = changed_layout_hint(issue_link);
  NoveltyList list = with_hint(hint, [&] { return parse_novelties(lang, page); });
  if (!list.novelties.empty()) return list;
  // A page without a story is not kept: the next run asks for it again.
  page_library().forget(issue_link);
  const Source& source = source_of(lang);
  FeedAnswer answer;
  if (origin && source.feed_stories != FeedStoryShape::None) {
    answer = fetch_feed(source, *origin);
    if (answer.feed) {
      if (auto stories = novelties_from_feed(source, *answer.feed, issue_link)) {
        if (notices != nullptr) notices->emplace_back(kStoriesFromFeedNotice);
        return std::move(*stories);
      }
    }
  }
  return with_hint(hint_with_feed(hint, answer), []() -> NoveltyList { fatal(kNoStoryMessage); });
}

}  // namespace

std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link) {
  return novelties_of(lang, issue_link, std::nullopt, nullptr);
}

std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link, const Context& context,
                                                  Notices* notices) {
  return novelties_of(lang, issue_link, context.settings.origin(lang), notices);
}

}  // namespace pressby
