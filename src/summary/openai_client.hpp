#pragma once
// The OpenAI-compatible provider: where the server is and which key goes to it (from the settings), and
// the streamed request itself.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/failure.hpp"
#include "core/settings.hpp"
#include "summary/summarizer.hpp"

namespace pressby {

struct OpenAiTarget {
  std::string base;  // without trailing '/'
  std::string model;
  std::optional<Sourced> key;
};

// The server, model and key the settings name. Plain http only to this machine (core/loopback), unless
// `openai_allow_http`; a base with user information is refused without being shown. The error is one
// line naming the member (openai_base_url or OPENAI_BASE_URL, as the value was written).
std::expected<OpenAiTarget, Error> openai_target(const SummarySettings& settings);

// POST <base>/chat/completions, streamed, under an idle limit of `idle` instead of the rate floor. The
// answer without its reasoning, before it is cleaned (summary_for_terminal).
std::unique_ptr<Summarizer> make_openai_summarizer(const SummarySettings& settings);

}  // namespace pressby
