#include "sys/text_encoding.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace pressby::sys {
namespace {

// Owns one conversion descriptor.
class Iconv {
 public:
  explicit Iconv(const std::string& from) : handle_(iconv_open("UTF-8", from.c_str())) {}
  ~Iconv() {
    if (valid()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// How many bytes one unconvertible unit takes: skipping fewer in UTF-16 or UTF-32 would read the rest
// of the text shifted by a byte.
std::size_t code_unit_size(std::string_view charset) {
  using base::starts_with_ignoring_ascii_case;
  if (starts_with_ignoring_ascii_case(charset, "UTF-16") || starts_with_ignoring_ascii_case(charset, "UCS-2")) return 2;
  if (starts_with_ignoring_ascii_case(charset, "UTF-32") || starts_with_ignoring_ascii_case(charset, "UCS-4")) return 4;
  return 1;
}

// glibc reads "NAME//TRANSLIT" or "NAME//IGNORE" as a request to change how errors are handled, and the
// name comes from a web page: only plain names reach iconv_open.
bool is_plain_name(std::string_view charset) {
  if (charset.empty() || charset.size() > 64) return false;
  for (char c : charset) {
    const bool ok = base::is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset, std::size_t limit) {
  if (!is_plain_name(charset)) return std::nullopt;
  Iconv converter{std::string(charset)};
  if (!converter.valid()) return std::nullopt;
  const std::size_t unit = code_unit_size(charset);

  std::string out;
  // Most pages grow by less than half; a larger one grows the buffer below as often as it needs, up to
  // the limit. iconv writes whole characters only, so a full buffer ends after a whole one.
  out.resize(std::min(limit, bytes.size() + bytes.size() / 2 + 16));
  std::size_t written = 0;
  // Room for `more` bytes after what is written; false when the limit leaves none.
  auto make_room = [&](std::size_t more) {
    if (out.size() - written >= more) return true;
    if (limit - written < more) return false;
    out.resize(std::min(limit, std::max(out.size() * 2, written + more)));
    return true;
  };
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write through it
  std::size_t in_left = bytes.size();
  // The last round, with no input, flushes a stateful encoding's pending shift sequence.
  bool flushing = false;
  for (;;) {
    char* next_out = out.data() + written;
    std::size_t out_left = out.size() - written;
    const std::size_t result = flushing ? iconv(converter.get(), nullptr, nullptr, &next_out, &out_left)
                                        : iconv(converter.get(), &in, &in_left, &next_out, &out_left);
    const int error = errno;
    written = out.size() - out_left;
    if (result != static_cast<std::size_t>(-1) || (flushing && error != E2BIG)) {
      if (flushing) break;
      flushing = true;
    } else if (error == E2BIG) {
      if (!make_room(out.size() - written + 1)) break;
    } else {
      // EILSEQ: a sequence this character set does not have; EINVAL: one cut off by the end of the text.
      if (!make_room(base::kUtf8Replacement.size())) break;
      std::ranges::copy(base::kUtf8Replacement, out.begin() + static_cast<std::ptrdiff_t>(written));
      written += base::kUtf8Replacement.size();
      const std::size_t skip = error == EILSEQ ? std::min(unit, in_left) : in_left;
      in += skip;
      in_left -= skip;
    }
  }
  out.resize(written);
  return out;
}

}  // namespace pressby::sys
