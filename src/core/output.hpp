#pragma once
// The program's lines on standard output, every write checked.

#include <string>
#include <string_view>

namespace pressby {

// Writes `text` to standard output. Lost output throws OutputLost (see core/failure.hpp). A pipe whose
// reader has gone is no loss to report: at SIGPIPE's default the process has already ended at the
// write, and when SIGPIPE is ignored the lines are dropped, as the reader asked by leaving.
void print_out(std::string_view text);

// Sends out what stdio still holds for standard output and throws OutputLost when any of it, at any
// time, was lost: the last check before a run that wrote through stdio ends well.
void finish_output();

// "cannot write to standard output: " + the system's reason.
std::string lost_output_description(std::string_view reason);

}  // namespace pressby
