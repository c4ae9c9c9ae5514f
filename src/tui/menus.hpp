#pragma once
// The program's five select prompts and what a cancelled one does.

#include <string>
#include <string_view>
#include <vector>

#include "core/lang.hpp"
#include "core/settings.hpp"

namespace pressby {

// "Which language do you want to check news?"; cancelled: "Operation cancelled: Lang no provided", status 1.
Lang select_lang(const Context& context);

// Shows the options; cancelled: "Operation cancelled: <cancel_text>", status 1 (through ExitRequest).
std::string select_or_exit(std::string_view question, std::vector<std::string> options, std::string_view cancel_text,
                           const Context& context);

// "What view do you like to do?": "Web", "Terminal", "Ia Draft", or "Cancel" when the prompt fails.
std::string select_view(const Context& context);

// "Do you want to search more news?": true for "Yes"; "No" and a failed prompt give false.
bool ask_more(const Context& context);

}  // namespace pressby
