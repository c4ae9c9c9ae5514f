#pragma once
// Article mode: whether the reader and the summary start from a story's article or from its whole
// page. The whole page unless the user asks for articles.

#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "reader/story.hpp"

namespace pressby {

// PRESSBY_READER=article or =page decides (any other value counts as unset); otherwise the
// configuration file's "reader" member: "article" means the article, any other value or none the
// whole page.
StoryView decide_reader_mode(const Env& env, const std::optional<std::string>& configured);

// The top-level "reader" member of the configuration text when it is a string (core/config). Read
// quietly, as the history switch is: invalid JSON, another type or no member is nothing.
std::optional<std::string> configured_reader(std::string_view config_text);

// The configuration file's "reader" member, read quietly (core/config): a missing or unreadable file
// is no member.
std::optional<std::string> reader_member_of_config_file(const Env& env);

// The mode for the story about to be shown, from the environment and the configuration file.
StoryView reader_mode(const Env& env);

}  // namespace pressby
