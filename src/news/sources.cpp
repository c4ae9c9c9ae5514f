/*
 * Holds what the scrapers need to know about each of six newsletters: where its archive and feed
 * lie, which selectors find issues and stories, and which messages a failed parse stops with.
 * `source_of` picks a row by the language's number from a table built on the first call, when the
 * selectors are compiled as well. The address functions join a row's paths to an origin supplied
 * by the caller, so the table itself names no site. A selector that fails to compile is kept as an
 * error in its row and stops the run only when a parser comes to use it.
 */
#include "news/sources.hpp"

#include <array>

namespace pressby {
namespace {

// Wordings shared by several rows; a row that words its message differently carries its own text.
constexpr std::string_view kFirstIssue = "Failed to get first issue";
constexpr std::string_view kHrefRsNews = "Failed to get href rs news";
constexpr std::string_view kSelectPosts = "Failed to select posts";

// `header_row` makes `archive_entries` drop the first match. The compile result is stored
// unchecked, and `archive_entries` stops on an error when it reaches this layout.
ArchiveLayout layout(std::string_view name, std::string_view entry_selector, EntryReader read_entry,
                     bool header_row = false) {
  return ArchiveLayout{.name = name,
                       .entry_selector = entry_selector,
                       .entries = html::Selector::compile(entry_selector),
                       .header_row = header_row,
                       .read_entry = read_entry};
}

// May hold an error; `compiled_or_stop` turns that into a stop with the message for that selector.
CompiledSelector compiled(std::string_view text) { return html::Selector::compile(text); }

// The layouts and the rows that point into them, built together once and never copied (the rows
// hold spans of the layout lists).
struct Table {
  // Archive layouts. A newsletter that redesigns its archive gets the new layout after its old ones.
  const ArchiveLayout issue_link = layout("issue-link", ".issue", read_issue_link);
  const ArchiveLayout issue_card = layout("issue-card", ".issue-card", read_issue_card);  // since 2026
  const ArchiveLayout child_link = layout("child-link", ".my-1", read_child_link);
  const ArchiveLayout dated_post = layout("dated-post", ".post-title", read_dated_post);
  // The selector matches the heading row too, hence the flag: eleven matched rows give ten
  // entries. No row at all is reported as `rows_missing`, unlike a table with only its heading,
  // which is an empty list.
  const ArchiveLayout archive_table = layout("archive-table", "tr", read_archive_table, true);

  // The order counts: the first layout that matches anything is used alone, so a page with both
  // `.issue` and `.issue-card` elements is read by the first. The arrays copy the layouts above,
  // which therefore have to be declared, and so initialised, before them.
  const std::array<ArchiveLayout, 2> weekly_layouts{issue_link, issue_card};  // JavaScript Weekly, Golang Weekly
  const std::array<ArchiveLayout, 1> rust_layouts{dated_post};
  const std::array<ArchiveLayout, 1> python_layouts{child_link};
  const std::array<ArchiveLayout, 1> libhunt_layouts{archive_table};

  // Rows must stand in the order of `Lang`'s values, because `source_of` uses the number as the
  // index and does not compare `.lang`. Rust alone has an inner selector: its stories are the
  // links inside list items, while the other rows take the matched item itself as the link. Rows
  // with `FeedStoryShape::None` still need a feed path, since the feed can stand in for their
  // issue list.
  const std::array<Source, 6> sources = {{
      {.lang = Lang::Javascript,
       .archive_path = "/issues",
       .archive_layouts = weekly_layouts,
       .no_entry_message = kFirstIssue,
       .container_selector = compiled(".mainlink"),
       .container_selector_message = kSelectPosts,
       .item_selector = compiled("a"),
       .inner_item_selector = std::nullopt,
       .keep = KeepRule::AnyText,
       .missing_href_message = kHrefRsNews,
       .feed_path = "/rss/",
       .feed_stories = FeedStoryShape::StoryParagraphs},
      {.lang = Lang::Rust,
       .archive_path = "/blog/archives/index.html",
       .archive_layouts = rust_layouts,
       .no_entry_message = kFirstIssue,
       .container_selector = compiled(".post-content"),
       .container_selector_message = kSelectPosts,
       .item_selector = compiled("li"),
       .inner_item_selector = compiled("a"),
       .keep = KeepRule::LongTextNewLink,
       .missing_href_message = kHrefRsNews,
       .feed_path = "/rss.xml",
       .feed_stories = FeedStoryShape::ListItemLinks},
      {.lang = Lang::Go,
       .archive_path = "/issues",
       .archive_layouts = weekly_layouts,
       .no_entry_message = "Fail to get first issue",
       .container_selector = compiled(".mainlink"),
       .container_selector_message = kSelectPosts,
       .item_selector = compiled("a"),
       .inner_item_selector = std::nullopt,
       .keep = KeepRule::AnyText,
       .missing_href_message = kHrefRsNews,
       .feed_path = "/rss/",
       .feed_stories = FeedStoryShape::StoryParagraphs},
      {.lang = Lang::Python,
       .archive_path = "/issues",
       .archive_layouts = python_layouts,
       .no_entry_message = kFirstIssue,
       .container_selector = compiled("span"),
       .container_selector_message = "Failed to get",
       .item_selector = compiled("a"),
       .inner_item_selector = std::nullopt,
       .keep = KeepRule::LongTextNewLink,
       .missing_href_message = "Error getting url",
       .feed_path = "/feed",
       .feed_stories = FeedStoryShape::HeadingLinks},
      {.lang = Lang::Php,
       .archive_path = "/newsletter/archive",
       .archive_layouts = libhunt_layouts,
       .no_entry_message = "Failed get first issue",
       .container_selector = compiled(".newsletter-stories"),
       .container_selector_message = kSelectPosts,
       .item_selector = compiled(".title"),
       .inner_item_selector = std::nullopt,
       .keep = KeepRule::AnyText,
       .missing_href_message = kHrefRsNews,
       .feed_path = "/newsletter/feed",
       .feed_stories = FeedStoryShape::None},
      {.lang = Lang::Cpp,
       .archive_path = "/newsletter/archive",
       .archive_layouts = libhunt_layouts,
       .no_entry_message = "Failed get first issue",
       .container_selector = compiled(".newsletter-stories"),
       .container_selector_message = kSelectPosts,
       .item_selector = compiled(".title"),
       .inner_item_selector = std::nullopt,
       .keep = KeepRule::AnyText,
       .missing_href_message = kHrefRsNews,
       .feed_path = "/newsletter/feed",
       .feed_stories = FeedStoryShape::None},
  }};

  // Declaring the copy constructor, even as deleted, removes the implicit default one, so it is
  // asked for here. A copied table's rows would still point into the layout arrays of the table
  // they came from.
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

// The static local is built once, on the first call, and stays in place until the program ends, so
// references to its rows and their spans remain valid.
const Table& table() {
  static const Table built;
  return built;
}

}  // namespace

// `at` throws for a number beyond the last row instead of reading past the array.
const Source& source_of(Lang lang) { return table().sources.at(static_cast<std::size_t>(lang)); }

// The parts are joined as they are. Each path starts with a slash, so the origin should come
// without one at its end: with it, "/issues" would follow as "//issues".
std::string archive_address(const Source& source, std::string_view origin) {
  std::string address(origin);
  address += source.archive_path;
  return address;
}

// Joined like the archive address; a closing slash in the path, as in "/rss/", is kept.
std::string feed_address(const Source& source, std::string_view origin) {
  std::string address(origin);
  address += source.feed_path;
  return address;
}

// Takes the address of an archive or of a single issue page. The text has no full stop or line
// break at its end, and callers may pass it through `hint_with_feed` before showing it.
std::string changed_layout_hint(std::string_view page_address) {
  std::string hint = "the page ";
  hint += page_address;
  hint += " is not laid out the way pressby reads it; the newsletter may have changed its page layout";
  return hint;
}

}  // namespace pressby
