#include "core/loopback.hpp"

#include "base/ascii.hpp"
#include "core/url.hpp"

namespace pressby {
namespace {

// Four dotted decimal numbers of 0-255 each, the first 127: the only IPv4 spelling taken. Leading zeros,
// fewer parts or hexadecimal forms, which resolvers read in different ways, are not this machine.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < host.size() && base::is_ascii_digit(host[digits])) {
      value = value * 10 + (host[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255 || (digits > 1 && host[0] == '0')) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    host.remove_prefix(digits);
    if (host.empty()) return parts == 4;
    if (host.front() != '.' || parts == 4) return false;
    host.remove_prefix(1);
  }
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  return host == "[::1]" || base::ascii_lowered(host) == "localhost" || is_loopback_ipv4(host);
}

SecretBase judge_secret_base(std::string_view url) {
  const auto authority = authority_of(url);
  if (authority && authority->find('@') != std::string_view::npos) return SecretBase::UserInfo;
  const std::string scheme = scheme_of(url);
  if (!authority || (scheme != "http" && scheme != "https")) return SecretBase::NotHttp;
  if (scheme == "https") return SecretBase::Https;
  // The host must be all of the authority but a port: "[::1].example.org" names no loopback host.
  const std::string_view host = host_of(url);
  std::string_view port = authority->substr(host.size());
  if (port.starts_with(':')) port.remove_prefix(1);
  for (char c : port) {
    if (!base::is_ascii_digit(c)) return SecretBase::RemoteHttp;
  }
  return is_loopback_host(host) ? SecretBase::LoopbackHttp : SecretBase::RemoteHttp;
}

std::string user_info_refusal(std::string_view member) {
  return std::string(member) +
         " holds a user name or password before its host: they are neither sent nor shown, so write the "
         "address without them";
}

}  // namespace pressby
