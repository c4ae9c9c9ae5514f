#include "sys/environment.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>

#include "sys/windows/wide.hpp"

namespace pressby::sys {

// The wide block holds the variables as UTF-16, whatever the ANSI code page; entries whose name starts
// with '=' (the per-drive current folders cmd.exe keeps) are not variables.
std::vector<std::pair<std::string, std::string>> environment_variables() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return variables;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    if (text.front() == L'=') continue;
    const auto eq = text.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    variables.emplace_back(windows::narrow(text.substr(0, eq)), windows::narrow(text.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(windows::narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace pressby::sys
