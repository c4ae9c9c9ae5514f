/*
 * Converts text between UTF-8 and UTF-16 around the Windows calls and words system error codes for
 * messages. The system's own wording arrives as UTF-16, so it passes through narrow too.
 */
#include "sys/windows/wide.hpp"

#include <windows.h>

#include <algorithm>

#include "base/utf16.hpp"
#include "base/utf8.hpp"

namespace pressby::sys::windows {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills. Passing the length keeps a terminating null
  // out of the count, but a length of zero is an error to the call, hence the early return.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed measurement gives 0, and so an empty result.
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (base::is_high_surrogate(c) && i + 1 < text.size()) {
      const char32_t next = static_cast<char16_t>(text[i + 1]);
      if (base::is_low_surrogate(next)) {
        c = base::from_surrogate_pair(c, next);
        // The low half is used up: D83D DE00 comes out once, as U+1F600 in four bytes.
        ++i;
      }
    }
    base::append_utf8(out, static_cast<std::int32_t>(c));  // a lone surrogate keeps its three bytes
  }
  return out;
}

std::string describe_system_error(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "Broken pipe";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    default:
      break;
  }
  // Allocated by the system, so LocalFree releases it, after narrow has copied the text.
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  // Line breaks turn into blanks first, so the trim below removes a closing ".\r\n" whole.
  for (char& c : message) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

}  // namespace pressby::sys::windows
