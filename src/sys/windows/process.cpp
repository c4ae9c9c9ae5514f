#include "sys/process.hpp"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <cstdio>

#include "base/escapes.hpp"
#include "sys/windows/console_output.hpp"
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

std::wstring command_line_of(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, windows::widen(argument));
  }
  return line;
}

// Started without a shell, in a process group of its own and without a console, so it outlives the
// program, Ctrl-C in the program's console does not reach it and it prints nowhere.
std::expected<void, std::string> create_detached(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &process)) {
    return std::unexpected(windows::describe_system_error(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

// One handle owned, closed when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// The console's input or screen, as a handle the child inherits.
OwnedHandle open_console(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return OwnedHandle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
}

// Ctrl-C and Ctrl-Break reach every process on the console: while a program runs in the foreground
// this one lets them pass (the handler is not inherited, unlike SetConsoleCtrlHandler(nullptr, TRUE)).
BOOL WINAPI ignore_keyboard_break(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

class KeyboardBreaksIgnored {
 public:
  KeyboardBreaksIgnored() { SetConsoleCtrlHandler(ignore_keyboard_break, TRUE); }
  ~KeyboardBreaksIgnored() { SetConsoleCtrlHandler(ignore_keyboard_break, FALSE); }
  KeyboardBreaksIgnored(const KeyboardBreaksIgnored&) = delete;
  KeyboardBreaksIgnored& operator=(const KeyboardBreaksIgnored&) = delete;
};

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

char environment_list_separator() { return ';'; }

std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>&) {
  if (name.empty()) return std::nullopt;
  const std::wstring wide_name = windows::widen(name);
  wchar_t found[MAX_PATH];
  const DWORD length = SearchPathW(nullptr, wide_name.c_str(), L".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(found);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return windows::narrow(std::wstring_view(found, length));
}

std::expected<void, std::string> start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return std::unexpected(std::string("no program"));
  return create_detached(command_line_of(argv));
}

// The program shares this console, with its input and screen as its standard handles (not whatever
// this program's output goes to), and the console's modes are put back when it ends.
std::expected<int, std::string> run_in_foreground(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return std::unexpected(std::string("no program"));
  OwnedHandle input = open_console(L"CONIN$");
  OwnedHandle screen = open_console(L"CONOUT$");
  if (!input.valid() || !screen.valid()) return std::unexpected(std::string("no terminal"));
  DWORD input_mode = 0;
  DWORD screen_mode = 0;
  const bool have_input_mode = GetConsoleMode(input.get(), &input_mode) != 0;
  const bool have_screen_mode = GetConsoleMode(screen.get(), &screen_mode) != 0;
  std::fflush(nullptr);

  std::wstring line = command_line_of(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = screen.get();
  startup.hStdError = screen.get();
  PROCESS_INFORMATION process{};
  KeyboardBreaksIgnored breaks;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &process)) {
    return std::unexpected(windows::describe_system_error(GetLastError()));
  }
  OwnedHandle thread(process.hThread);
  OwnedHandle child(process.hProcess);
  WaitForSingleObject(child.get(), INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(child.get(), &status);
  if (have_input_mode) SetConsoleMode(input.get(), input_mode);
  if (have_screen_mode) SetConsoleMode(screen.get(), screen_mode);
  // The screen too, however the program ended (TerminateProcess leaves no chance to tidy up): the main
  // screen (a console leaves it alone when it already shows), the cursor shown, the modes off.
  std::string reset(base::kLeaveSecondScreen);
  reset += base::kForeignModesOff;
  (void)windows::write_to_console(Stream::Output, reset);
  return static_cast<int>(status);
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
  return create_detached(std::move(line)).has_value();
}

}  // namespace pressby::sys
