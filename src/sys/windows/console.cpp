// A stand-in for the Windows console, kept as small as it can be until the real one (raw key input, the
// screen, sizes through the console's own calls) replaces this file whole. Until then the program acts
// on Windows as it does on Linux without a terminal: opening the console fails as "no console", so the
// menus take the answer they take without one, and no size is known.
#include "sys/console.hpp"

namespace pressby::sys {

std::optional<ConsoleSize> terminal_size_of(int) { return std::nullopt; }

struct Console::Impl {};

std::expected<std::unique_ptr<Console>, std::string> Console::open() {
  return std::unexpected(std::string("no console: the Windows console is not supported yet"));
}

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Console::~Console() = default;

std::expected<void, std::string> Console::enable_raw_mode() { return {}; }
std::expected<void, std::string> Console::enter_alternate_screen() { return {}; }
std::expected<void, std::string> Console::hide_cursor() { return {}; }
std::optional<ConsoleSize> Console::size() const { return std::nullopt; }

ConsoleInput Console::read(std::span<char>, std::optional<std::chrono::milliseconds>, bool) {
  return ConsoleInput{.kind = ConsoleInput::Kind::Closed, .count = 0, .why = "no console"};
}

// Job control does not exist on a Windows console.
void Console::suspend() {}

}  // namespace pressby::sys
