#pragma once
// One read of the console for a view that draws frames: the next event, then every key already typed or
// pasted behind it, so that the view draws once after all of them (a paste costs a frame per piece the
// console hands over, not one per character).

#include <expected>
#include <functional>
#include <optional>
#include <variant>

#include "core/failure.hpp"
#include "tui/terminal.hpp"

namespace pressby::tui {

// What ends a run of keys before the waiting ones run out.
using Interruption = std::variant<ResizeEvent, SuspendEvent>;

// Waits for the next event; while it is a key, hands it to `apply` and goes on with the next key if one
// is already waiting. `apply` returns false once the view is done with keys: the rest stay unread (a
// long job a key started can still look ahead for them). Returns what ended the run: nothing when it
// ended on a key, the resize or the stop that came instead of a key, or the console's failure (the keys
// read before it were applied).
std::expected<std::optional<Interruption>, Error> read_waiting_keys(Terminal& terminal,
                                                                    const std::function<bool(Key&&)>& apply);

}  // namespace pressby::tui
