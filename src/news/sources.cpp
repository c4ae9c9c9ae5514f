#include "news/sources.hpp"

#include <array>

namespace pressby {
namespace {

constexpr std::string_view kFirstIssue = "Failed to get first issue";
constexpr std::string_view kHrefRsNews = "Failed to get href rs news";
constexpr std::string_view kSelectPosts = "Failed to select posts";

// Archive layouts. A newsletter that redesigns its archive gets the new layout after its old ones.
constexpr ArchiveLayout kIssueLink{.name = "issue-link", .entry_selector = ".issue", .read_entry = read_issue_link};
constexpr ArchiveLayout kIssueCard{
    .name = "issue-card", .entry_selector = ".issue-card", .read_entry = read_issue_card};  // since 2026
constexpr ArchiveLayout kChildLink{.name = "child-link", .entry_selector = ".my-1", .read_entry = read_child_link};
constexpr ArchiveLayout kDatedPost{
    .name = "dated-post", .entry_selector = ".post-title", .read_entry = read_dated_post};
constexpr ArchiveLayout kArchiveTable{
    .name = "archive-table", .entry_selector = "tr", .header_row = true, .read_entry = read_archive_table};

constexpr std::array kWeeklyLayouts{kIssueLink, kIssueCard};  // JavaScript Weekly, Golang Weekly
constexpr std::array kRustLayouts{kDatedPost};
constexpr std::array kPythonLayouts{kChildLink};
constexpr std::array kLibHuntLayouts{kArchiveTable};

const std::array<Source, 6> kSources = {{
    {.lang = Lang::Javascript,
     .archive_path = "/issues",
     .archive_layouts = kWeeklyLayouts,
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
     .archive_layouts = kRustLayouts,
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
     .archive_layouts = kWeeklyLayouts,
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
     .archive_layouts = kPythonLayouts,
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
     .archive_layouts = kLibHuntLayouts,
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
     .archive_layouts = kLibHuntLayouts,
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

std::string changed_layout_hint(std::string_view page_address) {
  std::string hint = "the page ";
  hint += page_address;
  hint += " is not laid out the way pressby reads it; the newsletter may have changed its page layout";
  return hint;
}

}  // namespace pressby
