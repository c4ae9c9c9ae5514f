// The Windows console: keys read as key events and handed on as the bytes a terminal sends, and output
// either through the console's escape-sequence mode or through its own calls (sys/console_calls), with
// every change (modes, code pages, the second screen, colours, the cursor) undone when the program ends,
// also when the console is closed or Ctrl-C ends it.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "sys/console.hpp"
#include "sys/console_calls.hpp"
#include "sys/console_keys.hpp"
#include "sys/stdio.hpp"
#include "sys/vt_commands.hpp"
#include "sys/windows/console_output.hpp"
#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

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

std::optional<ConsoleSize> window_size(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return std::nullopt;
  return ConsoleSize{static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows)};
}

// The primitives of sys/console_calls on a console screen buffer, and the second screen buffer the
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

// The input side, while a Console is open: what its restore puts back.
struct InputState {
  HANDLE input = nullptr;
  DWORD saved_mode = 0;
  bool raw = false;
  UINT saved_code_page = 0;
  bool code_page_changed = false;
};
InputState g_input;

void restore_input() noexcept {
  if (g_input.input == nullptr) return;
  if (g_input.raw) SetConsoleMode(g_input.input, g_input.saved_mode);
  g_input.raw = false;
  if (g_input.code_page_changed) SetConsoleCP(g_input.saved_code_page);
  g_input.code_page_changed = false;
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

// Ctrl-C outside the menus and the reader (which read it as a key), Ctrl-Break, a closed console window,
// a log-off: the console gets back what the program changed, then the system ends the program.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // In raw mode Ctrl-C is a key the prompts and the reader read, as on other systems; a console that
      // still sends it as an event (wine's, from its terminal) gets it back as that key.
      if (event == CTRL_C_EVENT && g_input.raw && g_input.input != nullptr) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = virtual_key::kC;
        record.Event.KeyEvent.uChar.UnicodeChar = 0x03;
        record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        DWORD written = 0;
        if (WriteConsoleInputW(g_input.input, &record, 1, &written) && written == 1) return TRUE;
      }
      restore_input();
      ConsoleOutput& out = console_output();
      // The main thread may be in a write; a restore that cannot wait for it is better than none.
      std::unique_lock lock(out.mutex, std::defer_lock);
      (void)lock.try_lock();
      restore_output_locked(out);
      return FALSE;
    }
    default:
      return FALSE;
  }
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
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

ConsoleOutput& ready_output() {
  ConsoleOutput& out = console_output();
  std::lock_guard lock(out.mutex);
  set_up_locked(out);
  return out;
}

// Whole characters of `carry` + `bytes` as UTF-16; a character cut at the end waits in `carry`.
std::wstring whole_characters(std::string& carry, std::string_view bytes) {
  carry.append(bytes);
  const std::size_t whole = complete_utf8_prefix(carry);
  std::wstring wide = windows::widen(std::string_view(carry).substr(0, whole));
  carry.erase(0, whole);
  return wide;
}

std::expected<void, std::string> draw(std::string_view bytes) {
  if (auto written = write_all(Stream::Output, bytes); !written) {
    return std::unexpected("cannot write to the terminal: " + written.error());
  }
  return {};
}

}  // namespace

namespace windows {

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

}  // namespace windows

std::optional<ConsoleSize> terminal_size_of(int descriptor) {
  switch (descriptor) {
    case 1:
      return windows::shown_window_size();
    case 2:
      return window_size(GetStdHandle(STD_ERROR_HANDLE));
    default:
      return std::nullopt;
  }
}

struct Console::Impl {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE screen = INVALID_HANDLE_VALUE;  // the console's screen, for its size when standard output is elsewhere
  ConsoleKeyBytes keys;
  std::string pending;  // bytes of keys read but not yet handed out
  bool resized = false;
  bool cursor_hidden = false;
  bool alternate = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  }
};

std::expected<std::unique_ptr<Console>, std::string> Console::open() {
  auto impl = std::make_unique<Impl>();
  impl->input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (impl->input == INVALID_HANDLE_VALUE) return std::unexpected(error_text("no console"));
  DWORD mode = 0;
  if (!GetConsoleMode(impl->input, &mode)) return std::unexpected(error_text("no console"));
  impl->screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  (void)ready_output();

  g_input.input = impl->input;
  g_input.saved_mode = mode;
  g_input.raw = false;
  g_input.saved_code_page = GetConsoleCP();
  g_input.code_page_changed = g_input.saved_code_page != CP_UTF8 && SetConsoleCP(CP_UTF8);
  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() {
  std::fflush(stdout);
  restore_input();
  if (impl_->cursor_hidden) (void)draw(kShowCursor);
  if (impl_->alternate) (void)draw(kLeaveAlternate);
  g_input.input = nullptr;
}

std::expected<void, std::string> Console::enable_raw_mode() {
  if (g_input.raw) return {};
  // Keys one by one, unechoed, Ctrl-C among them; sizes reported; keys as key events, not sequences.
  DWORD raw = g_input.saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                                       ENABLE_VIRTUAL_TERMINAL_INPUT);
  raw |= ENABLE_WINDOW_INPUT;
  if (!SetConsoleMode(impl_->input, raw)) return std::unexpected(error_text("cannot enable raw mode"));
  g_input.raw = true;
  return {};
}

std::expected<void, std::string> Console::enter_alternate_screen() {
  if (impl_->alternate) return {};
  impl_->alternate = true;
  return draw(kEnterAlternate);
}

std::expected<void, std::string> Console::hide_cursor() {
  if (impl_->cursor_hidden) return {};
  impl_->cursor_hidden = true;
  return draw(kHideCursor);
}

std::optional<ConsoleSize> Console::size() const {
  if (auto shown = windows::shown_window_size()) return shown;
  return window_size(impl_->screen);
}

// Windows has no job control: a console program is not stopped and continued.
void Console::suspend() {}

ConsoleInput Console::read(std::span<char> buffer, std::optional<std::chrono::milliseconds> wait, bool watch_resize) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = wait ? std::optional(Clock::now() + *wait) : std::nullopt;
  for (;;) {
    if (!impl_->pending.empty()) {
      const std::size_t count = std::min(buffer.size(), impl_->pending.size());
      std::copy_n(impl_->pending.begin(), count, buffer.begin());
      impl_->pending.erase(0, count);
      return ConsoleInput{ConsoleInput::Kind::Bytes, count, {}};
    }
    if (watch_resize && impl_->resized) {
      impl_->resized = false;
      return ConsoleInput{ConsoleInput::Kind::Resized, 0, {}};
    }
    DWORD timeout = INFINITE;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout = static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const DWORD waited = WaitForSingleObject(impl_->input, timeout);
    if (waited == WAIT_TIMEOUT) return ConsoleInput{ConsoleInput::Kind::Nothing, 0, {}};
    if (waited != WAIT_OBJECT_0) {
      return ConsoleInput{ConsoleInput::Kind::Closed, 0, error_text("cannot read the console")};
    }
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(impl_->input, &waiting)) {
      return ConsoleInput{ConsoleInput::Kind::Closed, 0, error_text("cannot read the console")};
    }
    if (waiting == 0) continue;
    std::array<INPUT_RECORD, 64> records{};
    DWORD got = 0;
    if (!ReadConsoleInputW(impl_->input, records.data(), std::min<DWORD>(waiting, records.size()), &got)) {
      return ConsoleInput{ConsoleInput::Kind::Closed, 0, error_text("cannot read the console")};
    }
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        impl_->keys.translate(ConsoleKeyEvent{key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
                                              static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState},
                              impl_->pending);
      } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        impl_->resized = true;
      }
    }
  }
}

}  // namespace pressby::sys
