#include "tui/spinner.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/failure.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "sys/stdio.hpp"

namespace pressby::tui {

namespace frames {
namespace {
using namespace std::chrono_literals;
constexpr std::string_view kGlobe[] = {"\U0001F30D ", "\U0001F30E ", "\U0001F30F "};
constexpr std::string_view kClockFace[] = {"\U0001F55B ", "\U0001F550 ", "\U0001F551 ", "\U0001F552 ",
                                           "\U0001F553 ", "\U0001F554 ", "\U0001F555 ", "\U0001F556 ",
                                           "\U0001F557 ", "\U0001F558 ", "\U0001F559 ", "\U0001F55A "};
constexpr std::string_view kFlip[] = {"_", "_", "_", "-", "`", "`", "'", "\u00B4", "-", "_", "_", "_"};
constexpr std::string_view kMoonPhase[] = {"\U0001F311 ", "\U0001F312 ", "\U0001F313 ", "\U0001F314 ",
                                           "\U0001F315 ", "\U0001F316 ", "\U0001F317 ", "\U0001F318 "};
constexpr std::string_view kBrailleTen[] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C",
                                            "\u2834", "\u2826", "\u2827", "\u2807", "\u280F"};
constexpr std::string_view kBrailleEight[] = {"\u28FE", "\u28FD", "\u28FB", "\u28BF",
                                              "\u287F", "\u28DF", "\u28EF", "\u28F7"};
}  // namespace

constinit const FrameSet globe{kGlobe, 180ms};
constinit const FrameSet clock_face{kClockFace, 100ms};
constinit const FrameSet flip{kFlip, 70ms};
constinit const FrameSet moon_phase{kMoonPhase, 80ms};
constinit const FrameSet braille_ten{kBrailleTen, 80ms};
constinit const FrameSet braille_eight{kBrailleEight, 80ms};
}  // namespace frames

namespace {

constexpr std::string_view kClearLine = "\x1b[2K\x1b[0G";

enum class Mark { Success, Failure };

// The mark of a result line. Off a terminal it is the bare symbol, without colour.
std::string mark_text(Mark mark, const SpinnerOutput& output) {
  std::string_view symbol;
  if (mark == Mark::Success) {
    symbol = output.unicode_marks ? "\u2714" : "\u221A";
  } else {
    symbol = output.unicode_marks ? "\u2716" : "\u00D7";
  }
  return paint(symbol, mark == Mark::Success ? Color::Green : Color::Red, output.is_terminal);
}

}  // namespace

SpinnerOutput SpinnerOutput::for_stdout(const Settings& settings, bool stdout_is_tty) {
  return SpinnerOutput{
      .stream = stdout, .is_terminal = stdout_is_tty, .unicode_marks = stdout_is_tty && settings.unicode_marks};
}

ProgressSpinner start_spinner(const FrameSet& frames, std::string_view text, const Context& context) {
  return start_spinner(frames, text, SpinnerOutput::for_stdout(context.settings, context.stdout_is_tty));
}

// The channel between the owner and the animation thread: at most one finish message, or the
// owner's close when it drops the spinner. The thread waits on `wake` between frames, so either is
// seen at once rather than after the rest of an interval.
struct ProgressSpinner::State {
  FrameSet frames;
  std::string text;
  SpinnerOutput output;

  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Mark> message;  // guarded by mutex
  bool closed = false;          // guarded by mutex
  int write_error = 0;          // errno of the first failed write; written by the thread, read after join

  std::thread thread;

  State(const FrameSet& f, std::string_view t, const SpinnerOutput& o) : frames(f), text(t), output(o) {}
  ~State() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    wake.notify_one();
    thread.join();
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Standard output goes through the program's one writer, which also knows consoles that take no
  // escape sequences and clears the line through the console's own calls there.
  void write(std::string_view bytes) {
    errno = 0;
    if (output.stream == stdout) {
      if (auto written = sys::write_stream(sys::Stream::Output, bytes); !written) {
        if (written.error().reader_gone) errno = EPIPE;
        note_failure();
      }
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), output.stream) != bytes.size()) {
      note_failure();
    }
  }
  void flush() {
    errno = 0;
    if (std::fflush(output.stream) != 0) note_failure();
  }
  void note_failure() {
    if (write_error == 0) write_error = errno != 0 ? errno : EIO;
  }

  void run() {
    std::size_t index = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      std::optional<Mark> finish = message;
      bool dropped = closed;
      lock.unlock();
      std::string line;
      if (output.is_terminal) line = kClearLine;
      if (finish) {
        line += mark_text(*finish, output);
        line += ' ';
        line += text;
        line += '\n';
        write(line);
        flush();
        return;
      }
      if (dropped) {
        write(line);
        flush();
        return;
      }
      if (output.is_terminal) {
        if (!frames.frames.empty()) line += frames.frames[index];
        line += text;
        write(line);
        flush();
      }
      lock.lock();
      wake.wait_for(lock, frames.interval, [this] { return message.has_value() || closed; });
      if (!frames.frames.empty()) index = (index + 1) % frames.frames.size();
    }
  }
};

ProgressSpinner::ProgressSpinner(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProgressSpinner::ProgressSpinner(ProgressSpinner&&) noexcept = default;
ProgressSpinner& ProgressSpinner::operator=(ProgressSpinner&&) noexcept = default;
ProgressSpinner::~ProgressSpinner() = default;

ProgressSpinner start_spinner(const FrameSet& frames, std::string_view text, const SpinnerOutput& output) {
  auto state = std::make_unique<ProgressSpinner::State>(frames, text, output);
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  return ProgressSpinner(std::move(state));
}

namespace {

void end_spinner(std::unique_ptr<ProgressSpinner::State> state, Mark mark) {
  if (!state) return;
  {
    std::lock_guard lock(state->mutex);
    state->message = mark;
  }
  state->wake.notify_one();
  state->thread.join();
  if (state->write_error == 0) return;
  // A pipe whose reader has gone (SIGPIPE ignored) stops the program as it always has; anything else
  // lost the line, and the program ends as for any other lost output.
  if (state->write_error == EPIPE) fatal_failed_result("the spinner could not write to standard output");
  throw OutputLost{lost_output_description(std::strerror(state->write_error))};
}

}  // namespace

void ProgressSpinner::finish() { end_spinner(std::move(state_), Mark::Success); }

void ProgressSpinner::fail() { end_spinner(std::move(state_), Mark::Failure); }

}  // namespace pressby::tui
