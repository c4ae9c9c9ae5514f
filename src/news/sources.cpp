#include "news/sources.hpp"

#include <array>

namespace pressby {
namespace {

constexpr std::string_view kFirstIssue = "Failed to get first issue";
constexpr std::string_view kHrefRsNews = "Failed to get href rs news";
constexpr std::string_view kSelectPosts = "Failed to select posts";

const std::array<Source, 6> kSources = {{
    {.lang = Lang::Javascript,
     .archive_path = "/issues",
     .entry_selector = ".issue",
     .layout = ArchiveLayout::IssueLink,
     .issues_spinner = {},
     .latest_spinner = {&frames::moon_phase, "Fetching JavaScript Last Issue"},
     .latest_quiet_spinner = {},
     .no_entry_message = kFirstIssue,
     .news_spinner = {&frames::moon_phase, "Fetching JavaScript news"},
     .container_selector = ".mainlink",
     .container_selector_message = kSelectPosts,
     .item_selector = "a",
     .inner_item_selector = "",
     .keep = KeepRule::AnyText,
     .missing_href_message = kHrefRsNews},
    {.lang = Lang::Rust,
     .archive_path = "/blog/archives/index.html",
     .entry_selector = ".post-title",
     .layout = ArchiveLayout::DatedPost,
     .issues_spinner = {&frames::flip, " Fetching Rust Issues"},
     .latest_spinner = {&frames::moon_phase, "Fetching Rust Last Issue"},
     .latest_quiet_spinner = {},
     .no_entry_message = kFirstIssue,
     .news_spinner = {&frames::braille_ten, " Fetching Rust news"},
     .container_selector = ".post-content",
     .container_selector_message = kSelectPosts,
     .item_selector = "li",
     .inner_item_selector = "a",
     .keep = KeepRule::LongTextNewLink,
     .missing_href_message = kHrefRsNews},
    {.lang = Lang::Go,
     .archive_path = "/issues",
     .entry_selector = ".issue",
     .layout = ArchiveLayout::IssueLink,
     .issues_spinner = {&frames::globe, "Fetching Go Issues"},
     .latest_spinner = {&frames::moon_phase, "Fetching Go Last Issue"},
     .latest_quiet_spinner = {},
     .no_entry_message = "Fail to get first issue",
     .news_spinner = {&frames::braille_eight, " Fetching Go news"},
     .container_selector = ".mainlink",
     .container_selector_message = kSelectPosts,
     .item_selector = "a",
     .inner_item_selector = "",
     .keep = KeepRule::AnyText,
     .missing_href_message = kHrefRsNews},
    {.lang = Lang::Python,
     .archive_path = "/issues",
     .entry_selector = ".my-1",
     .layout = ArchiveLayout::ChildLink,
     .issues_spinner = {&frames::flip, " Fetching Python Issues"},
     .latest_spinner = {&frames::moon_phase, "Fetching Python Last Issue"},
     .latest_quiet_spinner = {&frames::moon_phase, "Fetching Python Last Issue"},
     .no_entry_message = kFirstIssue,
     .news_spinner = {&frames::braille_ten, " Fetching Python news"},
     .container_selector = "span",
     .container_selector_message = "Failed to get",
     .item_selector = "a",
     .inner_item_selector = "",
     .keep = KeepRule::LongTextNewLink,
     .missing_href_message = "Error getting url"},
    {.lang = Lang::Php,
     .archive_path = "/newsletter/archive",
     .entry_selector = "tr",
     .layout = ArchiveLayout::ArchiveTable,
     .issues_spinner = {&frames::clock_face, "Fetching PHP Issues"},
     .latest_spinner = {&frames::moon_phase, "Fetching Php Last Issue"},
     .latest_quiet_spinner = {},
     .no_entry_message = "Failed get first issue",
     .news_spinner = {&frames::moon_phase, "Fetching Php news"},
     .container_selector = ".newsletter-stories",
     .container_selector_message = kSelectPosts,
     .item_selector = ".title",
     .inner_item_selector = "",
     .keep = KeepRule::AnyText,
     .missing_href_message = kHrefRsNews},
    {.lang = Lang::Cpp,
     .archive_path = "/newsletter/archive",
     .entry_selector = "tr",
     .layout = ArchiveLayout::ArchiveTable,
     .issues_spinner = {&frames::flip, " Fetching Cpp Issues"},
     .latest_spinner = {&frames::moon_phase, "Fetching Cpp Last Issue"},
     .latest_quiet_spinner = {},
     .no_entry_message = "Failed get first issue",
     .news_spinner = {&frames::moon_phase, "Fetching Cpp news"},
     .container_selector = ".newsletter-stories",
     .container_selector_message = kSelectPosts,
     .item_selector = ".title",
     .inner_item_selector = "",
     .keep = KeepRule::AnyText,
     .missing_href_message = kHrefRsNews},
}};

}  // namespace

const Source& source_of(Lang lang) { return kSources.at(static_cast<std::size_t>(lang)); }

std::string archive_address(const Source& source, std::string_view origin) {
  std::string address(origin);
  address += source.archive_path;
  return address;
}

}  // namespace pressby
