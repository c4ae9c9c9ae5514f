#pragma once
// A terminal whose input is a script: events in the order they come, a Pause where nothing more is
// waiting (key_ready is false there; the next read waits for what follows it), and, once the script is
// read to its end, a console that fails as at the end of input. Every write is kept.

#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/terminal.hpp"

namespace pressby::testing {

class ScriptedTerminal final : public tui::Terminal {
 public:
  struct Pause {};
  struct HangUp {};  // the console fails here ("hung up")
  using Item = std::variant<tui::Key, tui::ResizeEvent, tui::SuspendEvent, Pause, HangUp>;

  explicit ScriptedTerminal(std::vector<Item> script, tui::Size size = {80, 24})
      : script_(script.begin(), script.end()), size_(size) {}
  // Keys all typed before the first read.
  explicit ScriptedTerminal(const std::vector<tui::Key>& keys, tui::Size size = {80, 24}) : size_(size) {
    script_.assign(keys.begin(), keys.end());
  }

  tui::Size size() const override { return size_; }
  std::expected<tui::Event, Error> read_event() override {
    while (!script_.empty() && std::holds_alternative<Pause>(script_.front())) script_.pop_front();
    if (script_.empty()) return std::unexpected(Error{"end of input"});
    Item next = std::move(script_.front());
    script_.pop_front();
    if (auto* key = std::get_if<tui::Key>(&next)) return std::move(*key);
    if (auto* resize = std::get_if<tui::ResizeEvent>(&next)) return *resize;
    if (std::holds_alternative<HangUp>(next)) return std::unexpected(Error{"hung up"});
    return tui::SuspendEvent{};
  }
  // Whatever comes next is already there, up to a pause (a Ctrl-Z in a paste is a stop that waits).
  bool key_ready() override { return !script_.empty() && !std::holds_alternative<Pause>(script_.front()); }
  void suspend() override {}
  std::expected<void, Error> write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return {};
  }
  std::vector<std::string> writes;

 private:
  std::deque<Item> script_;
  tui::Size size_;
};

}  // namespace pressby::testing
