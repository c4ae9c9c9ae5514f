// Standard output and error when they are the Windows console: set up on the first write (the code page,
// the escape-sequence mode or the console's own calls, the restore at exit), written as UTF-16, and put
// back at exit or, through the control handler of console.cpp, when the console ends the program.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/utf8.hpp"
#include "sys/console.hpp"
#include "sys/console/console_calls.hpp"
#include "sys/console/console_way.hpp"
#include "sys/console/vt_commands.hpp"
#include "sys/stdio.hpp"
#include "sys/windows/console_output.hpp"
#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

std::string error_text(std::string_view what, DWORD code = GetLastError()) {
  return std::string(what) + ": " + windows::describe_system_error(code);
}

std::optional<std::string> variable(const wchar_t* name) {
  std::array<wchar_t, 64> value{};
  const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return std::nullopt;
  std::string narrow;
  for (DWORD i = 0; i < length; ++i) narrow += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';
  return narrow;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Every UTF-16 unit of `text`, in as many calls as the console takes.
std::expected<void, std::string> write_wide(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 16 * 1024));
    if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr)) {
      return std::unexpected(error_text("cannot write to the console"));
    }
    if (written == 0) return std::unexpected(std::string("cannot write to the console: nothing was taken"));
    text.remove_prefix(written);
  }
  return {};
}

// The primitives of sys/console/console_calls on a console screen buffer, and the second screen buffer the
// reader shows while it runs.
class WindowsConsoleCalls final : public ConsoleCalls {
 public:
  explicit WindowsConsoleCalls(HANDLE first) : first_(first), active_(first) {}
  ~WindowsConsoleCalls() override {
    if (second_ != nullptr) CloseHandle(second_);
  }
  WindowsConsoleCalls(const WindowsConsoleCalls&) = delete;
  WindowsConsoleCalls& operator=(const WindowsConsoleCalls&) = delete;

  HANDLE active() const { return active_; }

  std::expected<ConsoleScreen, std::string> screen() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(active_, &info)) return std::unexpected(error_text("cannot read the console"));
    return ConsoleScreen{info.dwSize.X,
                         info.dwSize.Y,
                         info.srWindow.Left,
                         info.srWindow.Top,
                         info.srWindow.Right,
                         info.srWindow.Bottom,
                         ConsoleCell{info.dwCursorPosition.X, info.dwCursorPosition.Y}};
  }
  ConsoleResult set_cursor(ConsoleCell cell) override {
    if (!SetConsoleCursorPosition(active_, coord(cell))) return std::unexpected(error_text("cannot move the cursor"));
    return {};
  }
  ConsoleResult fill(ConsoleCell from, std::size_t count, std::uint16_t attributes) override {
    if (count == 0) return {};
    DWORD done = 0;
    const auto cells = static_cast<DWORD>(count);
    if (!FillConsoleOutputCharacterW(active_, L' ', cells, coord(from), &done) ||
        !FillConsoleOutputAttribute(active_, attributes, cells, coord(from), &done)) {
      return std::unexpected(error_text("cannot clear the console"));
    }
    return {};
  }
  ConsoleResult set_attributes(std::uint16_t attributes) override {
    if (!SetConsoleTextAttribute(active_, attributes)) return std::unexpected(error_text("cannot set the colours"));
    return {};
  }
  ConsoleResult write_text(std::string_view utf8) override { return write_wide(active_, windows::widen(utf8)); }
  ConsoleResult show_cursor(bool visible) override {
    CONSOLE_CURSOR_INFO info{};
    if (!GetConsoleCursorInfo(active_, &info)) return std::unexpected(error_text("cannot read the cursor"));
    info.bVisible = visible ? TRUE : FALSE;
    if (!SetConsoleCursorInfo(active_, &info)) return std::unexpected(error_text("cannot show or hide the cursor"));
    return {};
  }
  ConsoleResult use_second_screen(bool second) override {
    if (!second) {
      if (second_ == nullptr) return {};
      const BOOL shown = SetConsoleActiveScreenBuffer(first_);
      active_ = first_;
      CloseHandle(second_);
      second_ = nullptr;
      if (!shown) return std::unexpected(error_text("cannot leave the second screen"));
      return {};
    }
    if (second_ != nullptr) return {};
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) return std::unexpected(error_text("cannot make the second screen"));
    // As tall and wide as the window, so nothing scrolls; and no wrap at the last column, so writing the
    // bottom right cell does not scroll the screen up a row.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(first_, &info)) {
      const COORD size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                       static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
      SetConsoleScreenBufferSize(buffer, size);
    }
    DWORD mode = 0;
    if (GetConsoleMode(buffer, &mode)) SetConsoleMode(buffer, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    if (!SetConsoleActiveScreenBuffer(buffer)) {
      CloseHandle(buffer);
      return std::unexpected(error_text("cannot show the second screen"));
    }
    second_ = buffer;
    active_ = buffer;
    return {};
  }

 private:
  static COORD coord(ConsoleCell cell) { return COORD{static_cast<SHORT>(cell.column), static_cast<SHORT>(cell.row)}; }

  HANDLE first_;
  HANDLE active_;
  HANDLE second_ = nullptr;
};

// Standard output and error as the program writes them, set up on the first write. Never destroyed: the
// restore at exit and from the console's control events may run after static objects are gone.
struct ConsoleOutput {
  std::mutex mutex;
  bool set_up = false;
  bool restored = false;
  HANDLE output = nullptr;  // standard output, when it is a console
  HANDLE error = nullptr;   // standard error, when it is a console
  ConsoleWay way = ConsoleWay::EscapeSequences;
  DWORD saved_mode = 0;
  bool mode_changed = false;
  UINT saved_code_page = 0;
  bool code_page_changed = false;
  std::unique_ptr<WindowsConsoleCalls> calls;
  std::unique_ptr<ConsoleCallWriter> writer;
  std::string output_carry;  // a UTF-8 character cut at the end of the last write
  std::string error_carry;
};

ConsoleOutput& console_output() {
  static ConsoleOutput* state = new ConsoleOutput;
  return *state;
}

void restore_output_locked(ConsoleOutput& out) noexcept {
  if (out.restored || !out.set_up) return;
  out.restored = true;
  if (out.writer) out.writer->restore();
  if (out.mode_changed) SetConsoleMode(out.output, out.saved_mode);
  if (out.code_page_changed) SetConsoleOutputCP(out.saved_code_page);
}

void restore_output_at_exit() {
  ConsoleOutput& out = console_output();
  std::lock_guard lock(out.mutex);
  restore_output_locked(out);
}

void set_up_locked(ConsoleOutput& out) {
  if (out.set_up) return;
  out.set_up = true;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (is_console(error)) out.error = error;
  if (!is_console(output)) return;
  out.output = output;

  out.saved_code_page = GetConsoleOutputCP();
  if (out.saved_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) out.code_page_changed = true;

  const auto setting = variable(L"PRESSBY_CONSOLE");
  bool accepted = false;
  GetConsoleMode(output, &out.saved_mode);
  if (wants_escape_mode(setting)) {
    if (out.saved_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
      accepted = true;
    } else if (SetConsoleMode(output, out.saved_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      accepted = true;
      out.mode_changed = true;
    }
  }
  out.way = choose_console_way(setting, accepted);
  if (out.way == ConsoleWay::ConsoleCalls) {
    if (out.mode_changed) {
      SetConsoleMode(output, out.saved_mode);
      out.mode_changed = false;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const WORD defaults = GetConsoleScreenBufferInfo(output, &info) ? info.wAttributes : WORD{0x07};
    out.calls = std::make_unique<WindowsConsoleCalls>(output);
    out.writer = std::make_unique<ConsoleCallWriter>(*out.calls, static_cast<std::uint16_t>(defaults & 0xff));
  }
  std::atexit(restore_output_at_exit);
  SetConsoleCtrlHandler(windows::on_console_event, TRUE);
}

// Whole characters of `carry` + `bytes` as UTF-16; a character cut at the end waits in `carry`.
std::wstring whole_characters(std::string& carry, std::string_view bytes) {
  carry.append(bytes);
  const std::size_t whole = base::complete_utf8_prefix(carry);
  std::wstring wide = windows::widen(std::string_view(carry).substr(0, whole));
  carry.erase(0, whole);
  return wide;
}

}  // namespace

namespace windows {

std::optional<ConsoleSize> window_size(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return std::nullopt;
  return ConsoleSize{static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows)};
}

std::optional<std::expected<void, std::string>> write_to_console(Stream stream, std::string_view bytes) {
  ConsoleOutput& out = console_output();
  std::lock_guard lock(out.mutex);
  set_up_locked(out);
  if (stream == Stream::Error) {
    if (out.error == nullptr) return std::nullopt;
    return write_wide(out.error, whole_characters(out.error_carry, bytes));
  }
  if (out.output == nullptr) return std::nullopt;
  if (out.writer) return out.writer->write(bytes);
  return write_wide(out.output, whole_characters(out.output_carry, bytes));
}

std::optional<ConsoleSize> shown_window_size() {
  ConsoleOutput& out = console_output();
  std::lock_guard lock(out.mutex);
  set_up_locked(out);
  if (out.output == nullptr) return std::nullopt;
  return window_size(out.calls ? out.calls->active() : out.output);
}

void set_up_console_output() {
  ConsoleOutput& out = console_output();
  std::lock_guard lock(out.mutex);
  set_up_locked(out);
}

void restore_console_output_now() noexcept {
  ConsoleOutput& out = console_output();
  // The main thread may be in a write; a restore that cannot wait for it is better than none.
  std::unique_lock lock(out.mutex, std::defer_lock);
  (void)lock.try_lock();
  restore_output_locked(out);
}

}  // namespace windows

std::optional<ConsoleSize> terminal_size_of(int descriptor) {
  switch (descriptor) {
    case 1:
      return windows::shown_window_size();
    case 2:
      return windows::window_size(GetStdHandle(STD_ERROR_HANDLE));
    default:
      return std::nullopt;
  }
}

}  // namespace pressby::sys
