#include "news/novelties.hpp"

#include <optional>

#include "html/document.hpp"
#include "html/text.hpp"
#include "net/fetch.hpp"
#include "news/sources.hpp"
#include "news/substring_index.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

using html::Element;
using html::html_to_text;
using html::trim_white_space;

constexpr std::size_t kShortestLongText = 15;  // bytes of the raw text, before trimming

// One extraction: the stories found so far and, under the new-link rule, the links kept.
class Extraction {
 public:
  explicit Extraction(const Source& source) : source_(source) {}

  void item(Element element) {
    buffer_.clear();
    element.append_inner_html(buffer_);
    std::string raw = html_to_text(buffer_);
    std::string_view href = require(element.attribute("href"), source_.missing_href_message);
    if (!keep(raw, href)) return;
    list_.novelties.push_back(Novelty{.title = std::string(trim_white_space(raw)), .link = std::string(href)});
  }

  NoveltyList finish() && {
    list_.titles.reserve(list_.novelties.size());
    for (const auto& novelty : list_.novelties) list_.titles.push_back(novelty.title);
    return std::move(list_);
  }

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
  auto containers = require_ok(html::Selector::compile(source.container_selector), source.container_selector_message);
  Extraction extraction(source);
  for (Element container : html::select_in_creation_order(document, containers)) {
    auto items = require_ok(html::Selector::compile(source.item_selector), "Failed to get");
    if (source.inner_item_selector.empty()) {
      for (Element item : html::select_in_document_order(container, items)) extraction.item(item);
      continue;
    }
    auto inner = require_ok(html::Selector::compile(source.inner_item_selector), "Failed to get");
    for (Element outer : html::select_in_document_order(container, items)) {
      for (Element item : html::select_in_document_order(outer, inner)) extraction.item(item);
    }
  }
  return std::move(extraction).finish();
}

std::expected<NoveltyList, Error> fetch_novelties(Lang lang, std::string_view issue_link, const Context& context) {
  const Source& source = source_of(lang);
  ProgressSpinner spinner = start_spinner(*source.news_spinner.frames, source.news_spinner.text, context);
  std::string page = fetch_page_text(issue_link);
  NoveltyList list = with_hint(changed_layout_hint(issue_link), [&] { return parse_novelties(lang, page); });
  finish_spinner(std::move(spinner));
  return list;
}

}  // namespace pressby
