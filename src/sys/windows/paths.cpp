#include "sys/paths.hpp"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "sys/windows/wide.hpp"

namespace pressby::sys {

// The shell's known folder Profile (C:\Users\<name>). A path with unpaired surrogates comes back as text
// that is not valid UTF-8, for the caller to report.
std::optional<std::string> account_home_folder() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> home;
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') home = windows::narrow(path);
  CoTaskMemFree(path);
  return home;
}

PathStyle path_style() { return PathStyle::Windows; }

}  // namespace pressby::sys
