#include <gtest/gtest.h>

#include "core/lang.hpp"

namespace pressby {
namespace {

TEST(Lang, AcceptsExactlyTheNineteenForms) {
  struct Case {
    std::string_view text;
    std::optional<Lang> lang;
  };
  const Case cases[] = {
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
      {"Javascript", std::nullopt},
      {"C++", std::nullopt},
      {"CPP", std::nullopt},
      {"PHP", std::nullopt},
      {"JS", std::nullopt},
      {"Py", std::nullopt},
      {"RS", std::nullopt},
      {"GO", std::nullopt},
      {"Rust ", std::nullopt},
      {" rust", std::nullopt},
      {"", std::nullopt},
      {"cobol", std::nullopt},
      {"golang", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lang(c.text), c.lang) << "text: '" << c.text << "'";
}

TEST(Lang, EveryMenuLabelParsesToItsOwnLanguage) {
  auto labels = menu_labels();
  ASSERT_EQ(labels.size(), kAllLangs.size());
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(parse_lang(labels[i]), kAllLangs[i]);
  EXPECT_EQ(labels, (std::vector<std::string>{"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"}));
}

TEST(Lang, SupportedNamesHaveTheirOwnOrder) {
  EXPECT_EQ(supported_names(), (std::vector<std::string>{"Javascript", "Go", "Rust", "Php", "Python", "Cpp"}));
}

}  // namespace
}  // namespace pressby
