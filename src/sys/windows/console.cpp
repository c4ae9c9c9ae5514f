// The Windows console's input: keys read as key events and handed on as the bytes a terminal sends, raw
// mode and the input code page undone when the program ends, also when the console is closed or Ctrl-C
// ends it (the control handler, which puts the output back too: console_output.cpp).
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "sys/console.hpp"
#include "sys/console/console_keys.hpp"
#include "sys/stdio.hpp"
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

std::expected<void, std::string> draw(std::string_view bytes) {
  if (auto written = write_all(Stream::Output, bytes); !written) {
    return std::unexpected("cannot write to the terminal: " + written.error());
  }
  return {};
}

}  // namespace

namespace windows {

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
      windows::restore_console_output_now();
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace windows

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
  windows::set_up_console_output();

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
  return windows::window_size(impl_->screen);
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