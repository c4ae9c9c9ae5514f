#include "core/output.hpp"

#include "core/failure.hpp"
#include "sys/stdio.hpp"

namespace pressby {
namespace {

void check(const std::expected<void, sys::WriteFailure>& written) {
  if (written || written.error().reader_gone) return;
  throw OutputLost{lost_output_description(written.error().description)};
}

}  // namespace

void print_out(std::string_view text) { check(sys::write_stream(sys::Stream::Output, text)); }

void finish_output() { check(sys::flush_stream(sys::Stream::Output)); }

std::string lost_output_description(std::string_view reason) {
  return "cannot write to standard output: " + std::string(reason);
}

}  // namespace pressby
