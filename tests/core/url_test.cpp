/*
 * Checks how a URL is taken apart, how its authority is lower-cased and how a reference is
 * resolved against a base. Each test is a table run through pure string functions, with no network
 * access and nothing shared between tests. Malformed and partial URLs are ordinary rows: they
 * yield empty or absent parts, or come back unchanged, rather than an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/url.hpp"

namespace pressby {
namespace {

TEST(Url, SplitsSchemeAuthorityAndHost) {
  struct Case {
    std::string_view url;
    std::string_view scheme;
    std::optional<std::string_view> authority;
    std::string_view host;
  };
  // The scheme comes back in lower case, but authority and host keep the case they were written
  // in. An authority that is present but empty differs from none at all: "//" with nothing after
  // it gives "", while a mailto address gives nullopt. The host drops the user part and the port;
  // an IPv6 literal keeps its brackets, so its inner colons are not taken for a port.
  const Case cases[] = {
      {"https://example.org/a?b#c", "https", "example.org", "example.org"},
      {"HTTP://Example.ORG:8080", "http", "Example.ORG:8080", "Example.ORG"},
      {"http://user:pw@127.0.0.1:9/x", "http", "user:pw@127.0.0.1:9", "127.0.0.1"},
      {"http://a@b@localhost/", "http", "a@b@localhost", "localhost"},  // the last '@' ends the user part
      {"http://[::1]:8080/path", "http", "[::1]:8080", "[::1]"},
      {"http://[::1/", "http", "[::1", ""},  // an unclosed IPv6 literal has no host
      {"https://host?query", "https", "host", "host"},
      {"https://host#frag", "https", "host", "host"},
      {"https://", "https", "", ""},
      {"mailto:someone@example.org", "mailto", std::nullopt, ""},
      {"/relative/path", "", std::nullopt, ""},
      {"", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scheme_of(c.url), c.scheme) << c.url;
    EXPECT_EQ(authority_of(c.url), c.authority) << c.url;
    EXPECT_EQ(host_of(c.url), c.host) << c.url;
  }
}

TEST(Url, LowerCasesOnlyTheAuthority) {
  struct Case {
    std::string_view url;
    std::string_view lowered;
  };
  // The user part is lowered together with the host, while the scheme, path, query and fragment
  // keep their case. Without a scheme there is no authority to find, so the text comes back as it
  // was.
  const Case cases[] = {
      {"https://WWW.YouTube.COM/Watch?V=1", "https://www.youtube.com/Watch?V=1"},
      {"HTTPS://User@Host:80#Frag", "HTTPS://user@host:80#Frag"},
      {"https://example.org/YouTube", "https://example.org/YouTube"},
      {"NO-SCHEME/At/All", "NO-SCHEME/At/All"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_lowercase_authority(c.url), c.lowered) << c.url;
}

TEST(Url, ResolvesReferencesAsRfc3986Does) {
  struct Case {
    std::string_view base, reference, resolved;
  };
  // A relative path replaces what follows the last slash of the base path, then dot segments are
  // removed: "../g" on /b/c/d;p becomes /b/c/../g and so /b/g. Surplus ".." steps stop at the
  // root, so "../../../g" gives /g. Dots inside a query or fragment are left alone, and ";" is an
  // ordinary path character. "?y" keeps the base path but drops its query and fragment; "#s" keeps
  // the query too. Blanks around a reference are trimmed, and an empty base returns the reference
  // itself.
  const Case cases[] = {
      // The examples of the standard's reference resolution, normal and abnormal.
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
      {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
      {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
      // A page's links and a server's Location as they come.
      {"https://a.example/b/c/d?q#f", "g", "https://a.example/b/c/g"},
      {"https://a.example/b/c/d?q#f", "./g/", "https://a.example/b/c/g/"},
      {"https://a.example/b/c/d?q#f", "../../../g", "https://a.example/g"},
      {"https://a.example/b/c/d?q#f", "/g?x", "https://a.example/g?x"},
      {"https://a.example/b/c/d?q#f", "//other.example/g", "https://other.example/g"},
      {"https://a.example/b/c/d?q#f", "?y", "https://a.example/b/c/d?y"},
      {"https://a.example/b/c/d?q#f", "#s", "https://a.example/b/c/d?q#s"},
      {"https://a.example/b/c/d?q#f", " HTTP://Z.example/ ", "HTTP://Z.example/"},
      {"https://a.example", "g", "https://a.example/g"},
      {"", "g/h", "g/h"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_reference(c.base, c.reference), c.resolved) << c.reference;
}

}  // namespace
}  // namespace pressby
