#pragma once
// The program's version: what -V prints and what the HTTP client names itself.
// CMakeLists.txt's project() version and the Debian package follow it; a test checks they agree.

namespace pressby {

inline constexpr const char* kVersion = "1.3.0";
inline constexpr const char* kVersionLine = "pressby 1.3.0";

}  // namespace pressby
