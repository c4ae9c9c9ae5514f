#include "tui/terminal.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <optional>

#include "core/output.hpp"
#include "sys/console.hpp"

namespace pressby::tui {
namespace {

using std::chrono::milliseconds;

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr milliseconds kEscapeTimeout{50};

Size size_or_default(std::optional<sys::ConsoleSize> size) {
  if (!size) return Size{};
  return Size{size->cols, size->rows};
}

template <class T>
std::expected<T, Error> as_error(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(Error{std::move(result.error())});
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

Size terminal_size(int fd) { return size_or_default(sys::terminal_size_of(fd)); }

struct TerminalSession::Impl {
  std::unique_ptr<sys::Console> console;
  KeyDecoder decoder;
  std::deque<Key> keys;
  // When the decoder last took a byte (a lone ESC waits kEscapeTimeout from then).
  std::chrono::steady_clock::time_point last_byte{};

  // One read from the console; the bytes it brings are decoded into `keys`.
  sys::ConsoleInput pull(std::optional<milliseconds> wait, bool watch_resize) {
    std::array<char, 4096> bytes;
    sys::ConsoleInput input = console->read(bytes, wait, watch_resize);
    if (input.kind == sys::ConsoleInput::Kind::Bytes) {
      std::vector<Key> decoded;
      for (std::size_t i = 0; i < input.count; ++i) decoder.feed(bytes[i], decoded);
      keys.insert(keys.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
      last_byte = std::chrono::steady_clock::now();
    }
    return input;
  }

  // No more bytes came in time: what the decoder holds becomes keys.
  void flush_decoder() {
    std::vector<Key> decoded;
    decoder.timeout(decoded);
    keys.insert(keys.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
  }
};

std::expected<std::unique_ptr<TerminalSession>, Error> TerminalSession::open() {
  auto console = sys::Console::open();
  if (!console) return std::unexpected(Error{std::move(console.error())});
  auto impl = std::make_unique<Impl>();
  impl->console = std::move(*console);
  return std::unique_ptr<TerminalSession>(new TerminalSession(std::move(impl)));
}

TerminalSession::TerminalSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalSession::~TerminalSession() = default;

std::expected<void, Error> TerminalSession::enable_raw_mode() { return as_error(impl_->console->enable_raw_mode()); }

std::expected<void, Error> TerminalSession::enter_alternate_screen() {
  return as_error(impl_->console->enter_alternate_screen());
}

std::expected<void, Error> TerminalSession::hide_cursor() { return as_error(impl_->console->hide_cursor()); }

Size TerminalSession::size() const { return size_or_default(impl_->console->size()); }

std::expected<Event, Error> TerminalSession::read_event() {
  using Kind = sys::ConsoleInput::Kind;
  while (impl_->keys.empty()) {
    auto wait = impl_->decoder.pending() ? std::optional(kEscapeTimeout) : std::nullopt;
    sys::ConsoleInput input = impl_->pull(wait, /*watch_resize=*/true);
    if (input.kind == Kind::Nothing) impl_->flush_decoder();
    if (input.kind == Kind::Resized) return ResizeEvent{size()};
    if (input.kind == Kind::Suspend) return SuspendEvent{};
    if (input.kind == Kind::Closed) return std::unexpected(Error{std::move(input.why)});
  }
  Key next = std::move(impl_->keys.front());
  impl_->keys.pop_front();
  if (next.code == KeyCode::CtrlZ) return SuspendEvent{};
  return next;
}

bool TerminalSession::key_ready() {
  using Kind = sys::ConsoleInput::Kind;
  while (impl_->keys.empty()) {
    // A resize or a stop is left for read_event; a lone ESC still waits for the rest of its sequence.
    sys::ConsoleInput input = impl_->pull(milliseconds{0}, /*watch_resize=*/false);
    if (input.kind != Kind::Bytes) break;
  }
  return !impl_->keys.empty();
}

void TerminalSession::suspend() { impl_->console->suspend(); }

bool TerminalSession::typed_ahead(const std::function<bool(const Key&)>& wanted) {
  using Kind = sys::ConsoleInput::Kind;
  // A resize is left for read_event: only keys are looked at here.
  for (;;) {
    sys::ConsoleInput input = impl_->pull(milliseconds{0}, /*watch_resize=*/false);
    if (input.kind == Kind::Closed) return true;
    if (input.kind == Kind::Nothing) break;
  }
  if (impl_->decoder.pending() && std::chrono::steady_clock::now() - impl_->last_byte >= kEscapeTimeout) {
    impl_->flush_decoder();
  }
  return std::any_of(impl_->keys.begin(), impl_->keys.end(), wanted);
}

std::expected<void, Error> TerminalSession::write(std::string_view bytes) {
  if (auto written = write_out(bytes); !written) {
    return std::unexpected(Error{"cannot write to the terminal: " + written.error().description});
  }
  return {};
}

}  // namespace pressby::tui
