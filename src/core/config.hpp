#pragma once
// The optional configuration file, home + "/.config/pressby.json": where it is, how it is read, and its
// members as values. One module for every reader, so the summaries and the switches find the same file
// by the same home rule and read it under the same limit.
//
// It is read once, in run, quietly: the members as a value, or the problem kept (ConfigProblem). The
// switches (history, the reader's start) never stand in the way, so a problem leaves them at their
// defaults; a summary, which cannot go on without the file, tells the kept problem in the words a read
// at that moment would have used (report_config_problem).
//
// A member is a field of Config with its default, and one line in `members_from` (config.cpp) that
// reads it with one of the readers there (a string, a non-empty string, false, one of a few names);
// core/settings then merges it with its environment variable, if it has one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "sys/paths.hpp"

namespace pressby {

// Which request makes a summary: the summarize endpoint only, the Chat endpoint only, or the
// summarize endpoint first and the Chat endpoint when the service no longer offers the former.
enum class CohereApi { Summarize, Chat, Auto };

// Which service writes the summaries: the Cohere service, or any server that speaks the OpenAI chat
// completions protocol (llama.cpp's llama-server, Ollama, vLLM, LM Studio, hosted services).
enum class SummaryProvider { Cohere, OpenAi };

// Local models read small contexts: texts longer than this many code points are cut.
inline constexpr std::size_t kDefaultSummaryMaxChars = 200'000;
// A model on a CPU may think for minutes before its first word.
inline constexpr std::chrono::seconds kDefaultSummaryIdle{300};

inline constexpr std::string_view kDefaultChatModel = "command-a-03-2025";
// Larger files are refused unread, by both ways of reading: a token file is a few hundred bytes.
inline constexpr std::size_t kConfigSizeLimit = 1'048'576;

struct Config {
  // `cohere_token`: the display form of the JSON value without surrounding white space; "null" when
  // absent or when the top level is no object.
  std::string cohere_token = "null";
  // `cohere_api`: "summarize" or "chat"; any other value, or none, is Auto.
  CohereApi cohere_api = CohereApi::Auto;
  // `cohere_model`: the Chat model, when it is a non-empty string.
  std::string cohere_model = std::string(kDefaultChatModel);
  // `history`: only false switches the history off.
  bool history = true;
  // `pages`: only false switches the page store off (the history stays).
  bool pages = true;
  // `pages_max_mib`: the page store's size bound in MiB, a positive whole number.
  std::uint64_t pages_max_mib = 256;
  // `reader`: the reader's first view when it is a string ("article" asks for articles); read quietly.
  std::optional<std::string> reader;
  // `summary_provider`: "openai" for an OpenAI-compatible server; any other value, or none, is Cohere.
  SummaryProvider summary_provider = SummaryProvider::Cohere;
  // `openai_base_url`, `openai_model`, `openai_api_key`: non-empty strings; absent ones are looked up
  // in the environment by the summary (OPENAI_BASE_URL, OPENAI_MODEL, OPENAI_API_KEY).
  std::optional<std::string> openai_base_url;
  std::optional<std::string> openai_model;
  std::optional<std::string> openai_api_key;
  // `openai_allow_http`: only true lets plain http go to a host other than this machine.
  bool openai_allow_http = false;
  // `summary_max_chars`: a positive whole number of code points.
  std::size_t summary_max_chars = kDefaultSummaryMaxChars;
  // `summary_idle_seconds`: a positive whole number of seconds without a byte before a streamed
  // summary is given up.
  std::chrono::seconds summary_idle_seconds = kDefaultSummaryIdle;
};

// The home rule, the same for every member and for the history's place: on Windows always the
// account's profile folder (shells such as Git Bash, MSYS and Cygwin set a HOME of their own, in their
// own spelling, while the file that holds the token is in the profile); elsewhere `home_variable` (HOME)
// when it is set and not empty, else the account's home folder. `account` is asked only when needed.
// Nothing when no home folder is known.
std::optional<std::string> choose_home(sys::PathStyle style, const std::optional<std::string>& home_variable,
                                       const std::function<std::optional<std::string>()>& account);
// The home rule on this platform, with HOME from `env`.
std::optional<std::string> home_folder(const Env& env);

// The home folder for a summary: a fatal stop "Failed to get home path" when none is known, "Failed to
// converto to string" when it is not valid UTF-8.
std::string home_path(const Env& env);
// home_path + "/" + ".config/pressby.json" (the '/' is added whatever separator the home uses).
std::string config_path(const Env& env);

// Why the file gave no members. Told only when a summary needs the file.
struct ConfigProblem {
  enum class Kind {
    NoHome,       // no home folder is known: fatal stop "Failed to get home path"
    HomeNotText,  // the home folder is not valid UTF-8: fatal stop "Failed to converto to string"
    Missing,      // no file (nothing at its place): the two missing-configuration lines, status 1
    Unreadable,   // not a regular file, over kConfigSizeLimit, unreadable or not UTF-8: standard error, status 1
    Invalid,      // not JSON: a fatal stop with the parser's message, which never quotes the file
  };
  Kind kind = Kind::Missing;
  std::string detail;  // the words after "Failed to read config file: ", or the parser's message
};

// The file as read once: its members, or why there are none.
using ConfigFile = std::expected<Config, ConfigProblem>;

// Reads the file at the home rule's place: a regular file of at most kConfigSizeLimit bytes, valid UTF-8,
// JSON. Prints nothing and never stops the program.
ConfigFile read_config_file(const Env& env);

// Tells the problem as it has always been told and ends: the missing-configuration lines on standard
// output ("$HOME/.config/pressby.json" painted yellow when `color`) and status 1; "Failed to read config
// file: …" on standard error and status 1; or a fatal stop.
[[noreturn]] void report_config_problem(const ConfigProblem& problem, bool color);

// The members in the file's text; the error is the JSON parser's message.
std::expected<Config, std::string> parse_config(std::string_view text);

// False when the token holds a control character (a line break inside it, say), which would end or
// split the Authorization header: such a token is never sent.
bool token_is_sendable(std::string_view token);

}  // namespace pressby
