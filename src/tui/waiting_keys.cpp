/*
 * A blocking read_event starts the batch, and the loop reads again only after key_ready has said
 * that a further key can be had without waiting.
 */
#include "tui/waiting_keys.hpp"

#include <utility>

namespace pressby::tui {

std::expected<std::optional<Interruption>, Error> read_waiting_keys(Terminal& terminal,
                                                                    const std::function<bool(Key&&)>& apply) {
  for (;;) {
    auto event = terminal.read_event();
    if (!event) return std::unexpected(std::move(event.error()));
    if (auto* resize = std::get_if<ResizeEvent>(&*event)) return Interruption{*resize};
    if (std::holds_alternative<SuspendEvent>(*event)) return Interruption{SuspendEvent{}};
    // Once apply returns false, key_ready is not called, so no more input is pulled.
    if (!apply(std::get<Key>(std::move(*event))) || !terminal.key_ready()) return std::nullopt;
  }
}

}  // namespace pressby::tui
