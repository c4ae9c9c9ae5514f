// A 32,000-character paste into a menu's filter, then Esc: the frames the prompt draws and the bytes
// it writes, when the whole paste is ready at once (as a terminal hands it over) and when every
// character arrives on its own (one frame per key, as the prompt drew before it read keys in batches).
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "tui/select.hpp"

namespace {

using pressby::Error;
using namespace pressby::tui;

constexpr std::size_t kPaste = 32000;

// Keys typed ahead: `ready` of them are readable at a time, as pieces of a paste arrive.
class PastedTerminal final : public Terminal {
 public:
  PastedTerminal(std::vector<Key> keys, std::size_t ready) : keys_(keys.begin(), keys.end()), ready_(ready) {}
  Size size() const override { return {80, 24}; }
  std::expected<Event, Error> read_event() override {
    if (keys_.empty()) return std::unexpected(Error{"end of input"});
    if (left_ == 0) left_ = ready_;
    --left_;
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  bool key_ready() override { return left_ > 0 && !keys_.empty(); }
  void suspend() override {}
  std::expected<void, Error> write(std::string_view bytes) override {
    ++frames;
    bytes_written += bytes.size();
    return {};
  }

  std::size_t frames = 0;
  std::size_t bytes_written = 0;

 private:
  std::deque<Key> keys_;
  std::size_t ready_;
  std::size_t left_ = 0;
};

void BM_PasteIntoTheFilter(benchmark::State& state) {
  const std::vector<std::string> options = {"JavaScript", "Rust", "Go", "Python", "Php", "Cpp"};
  std::vector<Key> keys(kPaste, Key{KeyCode::Char, "a"});
  keys.push_back(Key{KeyCode::Esc, {}});
  const auto ready = static_cast<std::size_t>(state.range(0));
  std::size_t frames = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    PastedTerminal terminal(keys, ready);
    SelectState prompt(options);
    run_select_on(terminal, prompt, PromptText{.question = "Which language do you want to check news?"}, false);
    frames = terminal.frames;
    bytes = terminal.bytes_written;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
// All at once; in the pieces of 4,096 bytes the console is read in; one key at a time.
BENCHMARK(BM_PasteIntoTheFilter)->Arg(kPaste + 1)->Arg(4096)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
