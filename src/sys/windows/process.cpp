#include "sys/process.hpp"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

// One argument quoted the way CommandLineToArgvW and the C runtime read it back: backslashes are
// literal except before a quote, where they are doubled.
void append_quoted(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Started without a shell, in a process group of its own and without a console, so it outlives the
// program, Ctrl-C in the program's console does not reach it and it prints nowhere.
bool create_detached(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// A link goes into a command line that may not quote it: a quote or a blank in it would end the
// argument there, so both are written percent-encoded, as a browser reads them anyway.
std::wstring link_for_command_line(std::string_view link) {
  std::string safe;
  for (char c : link) {
    if (c == '"') {
      safe += "%22";
    } else if (c == ' ') {
      safe += "%20";
    } else {
      safe += c;
    }
  }
  return windows::widen(safe);
}

}  // namespace

bool start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return false;
  std::wstring line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, windows::widen(argument));
  }
  return create_detached(std::move(line));
}

std::optional<std::string> find_link_opener(const std::optional<std::string>&) {
  DWORD size = 0;
  if (AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", nullptr, &size) != S_FALSE || size == 0) {
    return std::nullopt;
  }
  std::wstring command(size, L'\0');
  if (FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", command.data(), &size))) {
    return std::nullopt;
  }
  command.resize(size > 0 ? size - 1 : 0);  // the count includes the terminating null
  if (command.empty()) return std::nullopt;
  return windows::narrow(command);
}

// "%1" and "%L" stand for the link, "%%" for a percent sign; other markers ("%*", "%2", ...) have nothing
// to stand for and are dropped.
bool start_link_opener(const std::string& opener, std::string_view link) {
  const std::wstring command = windows::widen(opener);
  const std::wstring wide_link = link_for_command_line(link);
  std::wstring line;
  bool placed = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] != L'%' || i + 1 == command.size()) {
      line += command[i];
      continue;
    }
    const wchar_t marker = command[++i];
    if (marker == L'1' || marker == L'L' || marker == L'l') {
      line += wide_link;
      placed = true;
    } else if (marker == L'%') {
      line += L'%';
    }
  }
  if (!placed) {
    line += L" \"";
    line += wide_link;
    line += L'"';
  }
  return create_detached(std::move(line));
}

}  // namespace pressby::sys
