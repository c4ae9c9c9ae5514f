#pragma once
// The program's version: what -V prints and what the HTTP client names itself.
// CMakeLists.txt reads kVersion for the project, the man page and the Debian package, and refuses to configure
// when kVersionLine does not agree with it.

namespace pressby {

inline constexpr const char* kVersion = "1.3.0";
inline constexpr const char* kVersionLine = "pressby 1.3.0";

}  // namespace pressby
