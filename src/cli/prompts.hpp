#pragma once
// The program's five select prompts: each returns what was chosen (a language, an index into the
// caller's records, a view, yes or no), never the text of the option for the caller to look up again,
// so two records with the same title stay two different answers.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang.hpp"
#include "core/settings.hpp"

namespace pressby {

// How a chosen story is shown.
enum class View { Web, Terminal, IaDraft };

// "Which language do you want to check news?"; cancelled: "Operation cancelled: Lang no provided", status 1.
Lang select_lang(const Context& context);

// Shows `options` (one line each) and returns the index of the chosen one; cancelled (Esc, Ctrl-C, no
// options, no console): "Operation cancelled: <cancel_text>", status 1 (through ExitRequest).
// `marks`, parallel to the options, are drawn before them and never filtered on (the read mark).
std::size_t select_index_or_exit(std::string_view question, std::vector<std::string> options,
                                 std::string_view cancel_text, const Context& context,
                                 std::span<const std::string> marks = {});

// The same over the caller's records, one option per record with the text `title` gives it; the
// answer is the chosen record's index. `marks` as for select_index_or_exit.
template <class Records, class Title>
std::size_t select_or_exit(std::string_view question, const Records& records, Title title, std::string_view cancel_text,
                           const Context& context, std::span<const std::string> marks = {}) {
  std::vector<std::string> options;
  options.reserve(std::size(records));
  for (const auto& record : records) options.emplace_back(std::invoke(title, record));
  return select_index_or_exit(question, std::move(options), cancel_text, context, marks);
}

// "What view do you like to do?": Web, Terminal or Ia Draft; cancelled: "Operation cancelled: No view
// provided", status 1.
View select_view(const Context& context);

// "Do you want to search more news?": true for "Yes"; "No" and a failed prompt give false.
bool ask_more(const Context& context);

}  // namespace pressby
