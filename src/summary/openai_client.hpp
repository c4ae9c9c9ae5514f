#pragma once
// The summary from an OpenAI-compatible chat server: which service the configuration asks for, where
// the server is and which key goes to it, and the streamed request itself.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "summary/cohere.hpp"

namespace pressby {

// The service that writes a summary and the configuration it reads. With a configuration file, its
// `summary_provider` decides (loudly read: load_config). Without one, the environment alone may name
// an OpenAI-compatible server (both OPENAI_BASE_URL and OPENAI_MODEL set); otherwise NoConfig, as
// for the Cohere service.
struct ProviderChoice {
  SummaryProvider provider = SummaryProvider::Cohere;
  Config config;
};
std::expected<ProviderChoice, SummaryError> choose_summary_provider(const Env& env);

// Where a key came from, said in errors (never the key itself).
enum class KeySource { None, File, Environment };

struct OpenAiTarget {
  std::string base;  // without trailing '/'
  std::string model;
  std::optional<std::string> key;
  KeySource key_source = KeySource::None;
};

// Each of base, model and key from its file member, else from the environment (OPENAI_BASE_URL,
// OPENAI_MODEL, OPENAI_API_KEY). A key from the environment goes only to a base from the environment.
// Plain http only to a loopback host, unless `openai_allow_http`. The error names the member.
std::expected<OpenAiTarget, Error> openai_target(const Config& config, const Env& env);

// This machine's own names: localhost, 127.x.y.z, ::1.
bool is_loopback_host(std::string_view host);

// POST <base>/chat/completions, streamed, under an idle limit of `summary_idle_seconds` instead of the
// rate floor; `cancelled` is asked while it waits. The answer without its reasoning, before control
// characters are removed (summary_for_terminal).
std::expected<std::string, SummaryError> summarize_openai(std::string_view text, const Config& config, const Env& env,
                                                          const std::function<bool()>& cancelled);

}  // namespace pressby
