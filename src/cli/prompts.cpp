#include "cli/prompts.hpp"

#include <array>
#include <span>

#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "tui/select.hpp"

namespace pressby {
namespace {

// The prompts use colour unless NO_COLOR is set; they only ever draw on a console.
bool prompt_color(const Context& context) { return !context.env.has("NO_COLOR"); }

// Every option is shown on one line (titles come from pages: a line break in one could pass for
// another option); the index still points into the caller's own list.
std::expected<std::size_t, tui::SelectError> ask(std::string_view question, std::span<const std::string> options,
                                                 std::string_view help, const Context& context,
                                                 std::span<const std::string> marks = {}) {
  std::vector<std::string> shown;
  shown.reserve(options.size());
  for (const auto& option : options) shown.push_back(one_line(option));
  return tui::run_select(shown, tui::PromptText{.question = question, .help = help, .marks = marks},
                         prompt_color(context));
}

[[noreturn]] void cancel_and_exit(std::string_view cancel_text) {
  std::string line = "Operation cancelled: " + std::string(cancel_text) + "\n";
  print_out(line);
  end_with_status(1);
}

}  // namespace

Lang select_lang(const Context& context) {
  std::size_t chosen =
      select_or_exit("Which language do you want to check news?", kAllLangs, menu_label, "Lang no provided", context);
  return kAllLangs[chosen];
}

std::size_t select_index_or_exit(std::string_view question, std::vector<std::string> options,
                                 std::string_view cancel_text, const Context& context,
                                 std::span<const std::string> marks) {
  auto chosen = ask(question, options, tui::kStandardHelp, context, marks);
  if (!chosen) cancel_and_exit(cancel_text);
  return *chosen;
}

View select_view(const Context& context) {
  constexpr std::array kViews = {View::Web, View::Terminal, View::IaDraft};
  const std::vector<std::string> labels = {"Web", "Terminal", "Ia Draft"};
  auto chosen = ask("What view do you like to do?", labels, "Enter the view of the new", context);
  if (!chosen) cancel_and_exit("No view provided");
  return kViews[*chosen];
}

bool ask_more(const Context& context) {
  const std::vector<std::string> answers = {"No", "Yes"};
  auto chosen = ask("Do you want to search more news?", answers, "Select Yes or No", context);
  return chosen && *chosen == 1;
}

}  // namespace pressby
