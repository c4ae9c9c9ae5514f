#pragma once
// The history store: which issues and stories pressby has listed, and which stories were opened, kept
// in an SQLite file across runs, with a full-text index over story titles and links. Never a page
// body, a summary or a token.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/lang.hpp"
#include "store/failure.hpp"
#include "store/sqlite.hpp"

namespace pressby::store {

// The most results a search gives.
inline constexpr int kSearchLimit = 50;

// One warning line (no line break) about a store at `path` that failed this way.
std::string warning_line(const StoreFailure& failure, std::string_view path);

// The name a newsletter is stored under: "javascript", "rust", "go", "python", "php", "cpp".
std::string_view newsletter_key(Lang lang);
std::optional<Lang> newsletter_of_key(std::string_view key);

struct ListedIssue {
  std::string_view title;
  std::string_view link;
};

struct ListedStory {
  std::string_view title;
  std::string_view link;
};

struct FoundStory {
  Lang newsletter;
  std::string title;
  std::string link;
  std::string issue_link;
  std::string issue_title;  // empty when the issue itself was never listed
};

class History {
 public:
  // Opens the file at `path` (its folder must exist), creating it when missing: WAL journal, busy
  // timeout, schema brought up to date. A file that is not a store is left as it is.
  static std::expected<History, StoreFailure> open(const std::string& path);

  // `now`: seconds since 1970. Rows already there keep their first-seen time.
  std::expected<void, StoreFailure> record_issues(Lang lang, std::span<const ListedIssue> issues, std::int64_t now);
  // Records the stories of one issue and that its stories were listed. No story is no listing: the
  // issue is left to be listed again.
  std::expected<void, StoreFailure> record_stories(Lang lang, std::string_view issue_link,
                                                   std::span<const ListedStory> stories, std::int64_t now);
  // `view`: how it was shown ("web", "terminal", "summary").
  std::expected<void, StoreFailure> record_opened(Lang lang, std::string_view issue_link, const ListedStory& story,
                                                  std::string_view view, std::int64_t now);

  // For each story, whether a story with its link was opened before.
  std::expected<std::vector<bool>, StoreFailure> opened_marks(std::span<const ListedStory> stories);
  // Links of the issues of `lang` whose stories were listed before (an issue marked listed with no
  // story, as older versions marked a page that showed none, is not among them).
  std::expected<std::unordered_set<std::string>, StoreFailure> issues_with_stories(Lang lang);

  // The links of the stories recorded for an issue, in the order they were recorded.
  std::expected<std::vector<std::string>, StoreFailure> story_links(Lang lang, std::string_view issue_link);

  // Adds the stories recorded since the last time to the full-text index. Recording leaves this for
  // later, so a menu never waits for it; search does it first, and sync once it has stored its issues.
  std::expected<void, StoreFailure> index_new_stories();

  // Full-text search over titles and links (words, prefix*, "quoted phrases"), best match first. A
  // repeated word is asked once; a query of more than kSearchWordLimit words (store/search_words) is
  // refused as a BadQuery.
  std::expected<std::vector<FoundStory>, StoreFailure> search(std::string_view query, std::optional<Lang> only,
                                                              int limit = kSearchLimit);

  const Database& database() const { return db_; }

 private:
  explicit History(Database db) : db_(std::move(db)) {}
  Database db_;
};

}  // namespace pressby::store
