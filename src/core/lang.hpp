#pragma once
// The six supported languages and the texts that name them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pressby {

enum class Lang { Javascript, Rust, Go, Python, Php, Cpp };

inline constexpr std::array<Lang, 6> kAllLangs = {Lang::Javascript, Lang::Rust, Lang::Go,
                                                  Lang::Python,     Lang::Php,  Lang::Cpp};

// Whole-text, case-sensitive match against the accepted forms ("rs", "c++", "TypeScript", ...).
std::optional<Lang> parse_lang(std::string_view text);

// The language menu's label of one language ("JavaScript", "Rust", ...).
std::string_view menu_label(Lang lang);

// The six menu labels, in menu order.
std::vector<std::string> menu_labels();

// The supported-list names in their own order: Javascript, Go, Rust, Php, Python, Cpp.
std::vector<std::string> supported_names();

}  // namespace pressby
