/*
 * Converts between text and Lang through constant tables. parse_lang searches the accepted
 * spellings one by one, while the menu functions read a label table laid out in the enum's order.
 * The supported names form a separate list whose order has nothing to do with the enum.
 */
#include "core/lang.hpp"

#include <utility>

namespace pressby {
namespace {

constexpr std::pair<std::string_view, Lang> kForms[] = {
    {"JavaScript", Lang::Javascript},
    {"javascript", Lang::Javascript},
    {"TypeScript", Lang::Javascript},
    {"typescript", Lang::Javascript},
    {"js", Lang::Javascript},
    {"ts", Lang::Javascript},
    {"Rust", Lang::Rust},
    {"rust", Lang::Rust},
    {"rs", Lang::Rust},
    {"Go", Lang::Go},
    {"go", Lang::Go},
    {"Python", Lang::Python},
    {"python", Lang::Python},
    {"py", Lang::Python},
    {"Php", Lang::Php},
    {"php", Lang::Php},
    {"Cpp", Lang::Cpp},
    {"cpp", Lang::Cpp},
    {"c++", Lang::Cpp},
};

// Indexed by the enum's numeric value, so the order must match Lang: Lang::Go is 2 and yields
// "Go".
constexpr std::array<std::string_view, 6> kMenuLabels = {"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"};
// Never index this by a Lang: position 1 is Go here but Rust in the enum.
constexpr std::array<std::string_view, 6> kSupportedNames = {"Javascript", "Go", "Rust", "Php", "Python", "Cpp"};

}  // namespace

std::optional<Lang> parse_lang(std::string_view text) {
  for (const auto& [form, lang] : kForms) {
    if (form == text) return lang;
  }
  return std::nullopt;
}

std::string_view menu_label(Lang lang) { return kMenuLabels[static_cast<std::size_t>(lang)]; }

std::vector<std::string> menu_labels() { return {kMenuLabels.begin(), kMenuLabels.end()}; }

std::vector<std::string> supported_names() { return {kSupportedNames.begin(), kSupportedNames.end()}; }

}  // namespace pressby
