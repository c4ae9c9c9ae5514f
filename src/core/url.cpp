/*
 * Cuts addresses at their delimiters and joins a reference to a base address. The views handed out
 * by authority_of and host_of point into the caller's text, and host_of and
 * with_lowercase_authority both build on authority_of. resolve_reference works with offsets
 * instead: scheme_length and authority_end mark where the base's path starts, the path and query
 * ends follow from there, and the form of the reference decides how much of the base is kept. Only
 * a path merged there goes through remove_dot_segments.
 */
#include "core/url.hpp"

#include <vector>

#include "base/ascii.hpp"

namespace pressby {
namespace {

std::string_view trim_html_space(std::string_view s) {
  while (!s.empty() && base::is_html_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && base::is_html_space(s.back())) s.remove_suffix(1);
  return s;
}

// The length of the scheme and its ':' at the start of `s`, or 0 when `s` starts with none.
std::size_t scheme_length(std::string_view s) {
  if (s.empty() || !base::is_ascii_alpha(s[0])) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return i + 1;
    // A '/', '?' or '#' before the colon ends the search, so "a/b:c" counts as a relative path and
    // not as a scheme.
    if (!base::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// The end of the authority that starts at `from` (just after "//").
std::size_t authority_end(std::string_view s, std::size_t from) {
  std::size_t end = s.find_first_of("/?#", from);
  return end == std::string_view::npos ? s.size() : end;
}

// RFC 3986's remove_dot_segments, over a path made of '/'-separated segments.
std::string remove_dot_segments(std::string_view path) {
  // Works as a stack of views into `path`: a name is pushed, ".." pops one and "." adds nothing.
  // "/a/b/../c" leaves a and c, which gives "/a/c".
  std::vector<std::string_view> segments;
  const bool absolute = !path.empty() && path.front() == '/';
  if (absolute) path.remove_prefix(1);
  bool trailing_slash = false;
  while (true) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      // With nothing left to pop, ".." is dropped, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the very end names a directory, so its slash has to survive: "/a/b/.."
      // becomes "/a/".
      trailing_slash = last;
    } else if (segment == ".") {
      trailing_slash = last;
    } else {
      // Empty segments are kept too. The one after a final '/' is what makes "/a/" come out with
      // its slash.
      segments.push_back(segment);
      trailing_slash = false;
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  // The empty check keeps a relative "a/.." from turning into the absolute "/", and the last check
  // keeps "/.." from becoming "//".
  if (trailing_slash && !out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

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
  // The last '@' counts, so an '@' within the user information does not end up in the host.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // Brackets are handled before the port because an IPv6 literal contains colons itself. Without a
  // closing ']' the npos + 1 wraps to 0 and the host is empty.
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

std::string with_lowercase_authority(std::string_view url) {
  std::string out(url);
  if (const auto authority = authority_of(url)) {
    // authority_of returns a view into `url`, so the pointer difference is the authority's offset,
    // which is the same in the copy.
    const auto begin = static_cast<std::size_t>(authority->data() - url.data());
    for (std::size_t i = begin; i < begin + authority->size(); ++i) out[i] = base::ascii_lower(out[i]);
  }
  return out;
}

std::string resolve_reference(std::string_view base, std::string_view reference) {
  reference = trim_html_space(reference);
  if (scheme_length(reference) > 0) return std::string(reference);
  const std::size_t scheme = scheme_length(base);
  if (scheme == 0) return std::string(reference);
  const bool has_authority = base.substr(scheme).starts_with("//");
  const std::size_t path_start = has_authority ? authority_end(base, scheme + 2) : scheme;
  std::size_t path_end = base.find_first_of("?#", path_start);
  if (path_end == std::string_view::npos) path_end = base.size();
  std::size_t query_end = base.find('#', path_start);
  if (query_end == std::string_view::npos) query_end = base.size();

  // This has to come before the path handling below, which would take the leading '/' for an
  // absolute path on the base's host.
  if (reference.starts_with("//")) return std::string(base.substr(0, scheme)) + std::string(reference);
  const std::string origin(base.substr(0, path_start));
  if (reference.empty()) return std::string(base.substr(0, query_end));
  if (reference.front() == '#') return std::string(base.substr(0, query_end)) + std::string(reference);
  if (reference.front() == '?') return std::string(base.substr(0, path_end)) + std::string(reference);

  std::size_t tail = reference.find_first_of("?#");
  std::string_view ref_path = reference.substr(0, tail);
  std::string_view rest = tail == std::string_view::npos ? std::string_view{} : reference.substr(tail);
  std::string merged;
  // The returns above have dealt with an empty reference and with a leading '?' or '#', so
  // ref_path has at least one character here.
  if (ref_path.front() == '/') {
    merged = std::string(ref_path);
  } else {
    std::string_view base_path = base.substr(path_start, path_end - path_start);
    if (has_authority && base_path.empty()) {
      merged = "/";
    } else {
      std::size_t slash = base_path.rfind('/');
      // The base's last segment is replaced: "/d/p" with "a" gives "/d/a".
      merged = slash == std::string_view::npos ? std::string{} : std::string(base_path.substr(0, slash + 1));
    }
    merged += ref_path;
  }
  // The query and fragment are added after the dot segments are removed, so a "../" inside them
  // stays as written.
  return origin + remove_dot_segments(merged) + std::string(rest);
}

}  // namespace pressby
