#pragma once
// The history store as the commands use it: opened on first use, switched off by the user or by the
// first failure, and never in the way. A store that cannot serve (cannot be opened, locked past the
// timeout, corrupt, read-only, a full disk) gives one warning line on standard error, and the run goes
// on without history.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang.hpp"
#include "core/settings.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "store/history.hpp"

namespace pressby {

// Drawn before a story already opened, or an issue whose stories were listed before.
inline constexpr std::string_view kReadMark = "\u2713 ";

// What `search` and `sync` say when the user switched history off.
inline constexpr std::string_view kHistoryOff =
    "history is off (PRESSBY_HISTORY=off or \"history\": false in the configuration file)";

// The run's one keeper is made in `run` and passed to the commands that record or search.
class HistoryKeeper {
 public:
  // `path`: the store's file (none: no place for it is known); `enabled`: the user's switch.
  HistoryKeeper(std::optional<std::string> path, bool enabled);
  // The place from the environment, read when first needed, so that a run which never records looks for
  // none; `enabled` is the user's switch (Settings::history). `env` outlives the keeper.
  static HistoryKeeper from_env(const Env& env, bool enabled);

  // Whether the user left history on (a failed store does not change this).
  bool enabled();

  // The open store, opening it on the first call; nothing when history is off or the store failed.
  store::History* store();
  // Reports a failure of the store once and goes on without it.
  void give_up(const store::StoreFailure& failure);

  void record_issues(Lang lang, std::span<const Issue> issues);
  void record_stories(Lang lang, std::string_view issue_link, std::span<const Novelty> stories);
  void record_opened(Lang lang, std::string_view issue_link, const Novelty& story, std::string_view view);

  // The marks of a menu, one per record: kReadMark or empty; all empty without a store.
  std::vector<std::string> story_marks(std::span<const Novelty> stories);
  std::vector<std::string> issue_marks(Lang lang, std::span<const Issue> issues);

 private:
  HistoryKeeper(const Env& env, bool enabled) : env_(&env), enabled_(enabled) {}
  // Reads the place if it is still to be read.
  void find_place();

  const Env* env_ = nullptr;  // the environment until the place is read from it
  std::optional<std::string> path_;
  bool enabled_ = false;
  bool tried_ = false;
  std::optional<store::History> history_;
};

}  // namespace pressby
