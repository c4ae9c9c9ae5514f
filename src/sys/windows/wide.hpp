#pragma once
// Windows speaks UTF-16; the rest of the program speaks UTF-8. These turn one into the other.

#include <string>
#include <string_view>

namespace pressby::sys::windows {

// UTF-8 as UTF-16 for the system's wide calls; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);

// UTF-16 from the system as UTF-8. Windows lets names hold unpaired surrogates, which no Unicode text
// has: each is written as its three-byte form, which is not valid UTF-8, so a caller that checks the
// text (is_valid_utf8) sees that the name was not Unicode, and one that does not still gets every
// other character intact.
std::string narrow(std::wstring_view text);

// The system's words for an error code (GetLastError), on one line; the C library's words for the
// common ones, so both platforms describe them alike.
std::string describe_system_error(unsigned long code);

}  // namespace pressby::sys::windows
