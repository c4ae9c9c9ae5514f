#include "tui/terminal.hpp"

#include "core/failure.hpp"

namespace pressby::tui {
struct TerminalSession::Impl {};
Size terminal_size(int) { return {}; }
void KeyDecoder::feed(char, std::vector<Key>&) { fatal("not available yet"); }
void KeyDecoder::timeout(std::vector<Key>&) { fatal("not available yet"); }
std::expected<std::unique_ptr<TerminalSession>, Error> TerminalSession::open() { fatal("not available yet"); }
TerminalSession::TerminalSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminalSession::~TerminalSession() = default;
std::expected<void, Error> TerminalSession::enable_raw_mode() { fatal("not available yet"); }
std::expected<void, Error> TerminalSession::enter_alternate_screen() { fatal("not available yet"); }
std::expected<void, Error> TerminalSession::hide_cursor() { fatal("not available yet"); }
Size TerminalSession::size() const { return {}; }
std::expected<Event, Error> TerminalSession::read_event() { fatal("not available yet"); }
std::expected<void, Error> TerminalSession::write(std::string_view) { fatal("not available yet"); }
}  // namespace pressby::tui
