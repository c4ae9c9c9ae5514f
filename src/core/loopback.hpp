#pragma once
// The one rule for "this machine" in an address: where a secret may go over plain http, since the bytes
// never leave the machine. The host must say so itself: an IPv4 literal in 127.0.0.0/8, the IPv6 literal
// [::1], or the name localhost. Never a prefix: 127.0.0.1.example.org is another machine's name.

#include <string>
#include <string_view>

namespace pressby {

// `host` as host_of (core/url) gives it: brackets kept on an IPv6 literal. ASCII case is ignored in the name.
bool is_loopback_host(std::string_view host);

// What an address that will carry a secret (a summary service's base) is.
enum class SecretBase {
  Https,         // https, no user information
  LoopbackHttp,  // plain http to this machine, no user information
  RemoteHttp,    // plain http to another machine
  UserInfo,      // a user name or password before the host: never sent, never shown
  NotHttp,       // no http or https address
};
SecretBase judge_secret_base(std::string_view url);

// The one line that refuses a base holding user information; it names the member, never the address.
std::string user_info_refusal(std::string_view member);

}  // namespace pressby
