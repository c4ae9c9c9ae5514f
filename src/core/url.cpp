#include "core/url.hpp"

#include "base/ascii.hpp"

namespace pressby {

std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : base::ascii_lowered(url.substr(0, colon));
}

std::optional<std::string_view> authority_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto rest = url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::string_view host_of(std::string_view url) {
  auto rest = authority_of(url).value_or(std::string_view());
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

std::string with_lowercase_authority(std::string_view url) {
  std::string out(url);
  if (const auto authority = authority_of(url)) {
    const auto begin = static_cast<std::size_t>(authority->data() - url.data());
    for (std::size_t i = begin; i < begin + authority->size(); ++i) out[i] = base::ascii_lower(out[i]);
  }
  return out;
}

}  // namespace pressby
