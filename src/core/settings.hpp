#pragma once
// Every setting, resolved once in run from the configuration file (read once, core/config) and the
// environment, and handed down as values: no decision reads the file or a setting's variable again.
//
// Adding a setting: a field of Settings (or SummarySettings) with its default; when the file has a
// member for it, a field of Config and one line in `members_from` (core/config.cpp); one line in
// `Settings::resolve` (settings.cpp) that merges the two, "file member, else variable" unless the
// setting is documented otherwise; and a row in the table test (tests/core/settings_test.cpp).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"

namespace pressby {

// Where a value came from: the user wrote it in one of two places, and a secret goes only to an address
// written in the same place.
enum class Origin { File, Environment };

struct Sourced {
  std::string value;
  Origin origin = Origin::File;
  bool operator==(const Sourced&) const = default;
};

// `sync`'s pause between two requests to one site.
inline constexpr std::chrono::milliseconds kSyncPause{1000};

// What a summary needs; the provider made from it (summary/summarizer) reads nothing else.
struct SummarySettings {
  // The file's `summary_provider`; without a file, OpenAi when OPENAI_BASE_URL and OPENAI_MODEL are both
  // set (and not empty), else Cohere.
  SummaryProvider provider = SummaryProvider::Cohere;
  // The file's problem, kept for the summary to tell: with Cohere any problem; with an OpenAI-compatible
  // server any problem but a missing file (the environment may name the server alone).
  std::optional<ConfigProblem> problem;

  // Cohere: the file's members, and the base (PRESSBY_COHERE_URL, else https://api.cohere.ai) without a
  // trailing '/'. The base is an error, naming PRESSBY_COHERE_URL, when it holds user information or is
  // plain http to another machine.
  std::string cohere_token = "null";
  CohereApi cohere_api = CohereApi::Auto;
  std::string cohere_model = std::string(kDefaultChatModel);
  std::expected<std::string, Error> cohere_base;

  // An OpenAI-compatible server: base and model from their file members, else OPENAI_BASE_URL and
  // OPENAI_MODEL (empty values count as unset). The key is the one written where the base was:
  // `openai_api_key` for a base from the file, OPENAI_API_KEY for a base from the environment;
  // `held_back_key` says where a key was set that was not taken, so a refusal can say why none was sent.
  std::optional<Sourced> openai_base_url;
  std::optional<Sourced> openai_model;
  std::optional<Sourced> openai_api_key;
  std::optional<Origin> held_back_key;
  bool openai_allow_http = false;
  std::size_t max_chars = kDefaultSummaryMaxChars;
  std::chrono::seconds idle = kDefaultSummaryIdle;
};

struct Settings {
  // "https://<host>" of each newsletter, without a trailing slash; PRESSBY_SITE_<LANG> replaces it.
  std::array<std::string, 6> origins;
  // BROWSER as set (cli/browser reads its list of commands); nothing when unset or empty.
  std::optional<std::string> browser;
  // The reader starts on the article rather than the whole page: PRESSBY_READER=article or =page
  // decides (the variable wins here, any other value counts as unset); else the file's "reader" member
  // is "article".
  bool article_first = false;
  // History is kept unless the file says "history": false or PRESSBY_HISTORY=off (either switches it off).
  bool history = true;
  // PRESSBY_SYNC_PAUSE_MS (a whole number, for the tests), else kSyncPause.
  std::chrono::milliseconds sync_pause = kSyncPause;
  // WT_SESSION is set to valid UTF-8: a terminal that draws the heavy check and cross marks.
  bool unicode_marks = false;
  SummarySettings summary;

  // Pages are kept beside the history and only with it: off when the history is off, when the file says
  // "pages": false, or when PRESSBY_PAGES=off.
  bool pages = true;
  // The page store's bound in MiB: the file's "pages_max_mib", else 256.
  std::uint64_t pages_max_mib = 256;
  // No request at all: pages come from the page store only. PRESSBY_OFFLINE=1, or --offline (set by run).
  bool offline = false;

  // The merge, a pure function of the two sources.
  static Settings resolve(const Env& env, const ConfigFile& file);
  const std::string& origin(Lang lang) const { return origins[static_cast<std::size_t>(lang)]; }
};

// Everything the program's decisions need from its surroundings, built once in run().
struct Context {
  Env env;
  Settings settings;
  bool stdout_is_tty = false;
  // Result of decide_color for the plain coloured-text writer.
  bool color = false;

  // The configuration file read at the home rule's place (HOME in `env`), then merged.
  static Context from_env(Env env, bool stdout_is_tty);
  static Context from(Env env, const ConfigFile& file, bool stdout_is_tty);
};

}  // namespace pressby
