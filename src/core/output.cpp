#include "core/output.hpp"

#include <atomic>
#include <cstdio>

#include "core/failure.hpp"
#include "core/text.hpp"

namespace pressby {
namespace {

void check(const std::expected<void, sys::WriteFailure>& written) {
  if (written || written.error().reader_gone) return;
  throw OutputLost{lost_output_description(written.error().description)};
}

std::atomic<bool> error_output_lost{false};

}  // namespace

void print_out(std::string_view text) { check(write_out(text)); }

std::expected<void, sys::WriteFailure> write_out(std::string_view text) {
  return sys::write_stream(sys::Stream::Output, text);
}

void finish_output() { check(sys::flush_stream(sys::Stream::Output)); }

std::string lost_output_description(std::string_view reason) {
  return "cannot write to standard output: " + std::string(reason);
}

void print_err(std::string_view text) {
  // Lines that stdio holds for standard output were printed first. The flush leaves stdio's loss mark
  // as it is, for finish_output to find.
  std::fflush(stdout);
  // A reader that has gone asked for no more, as on standard output.
  if (auto written = sys::write_stream(sys::Stream::Error, text); !written && !written.error().reader_gone) {
    error_output_lost = true;
  }
}

void print_error_line(std::string_view description) {
  std::string line = "Error: ";
  line += one_line(description);
  line += '\n';
  print_err(line);
}

bool take_error_output_loss() { return error_output_lost.exchange(false); }

}  // namespace pressby
