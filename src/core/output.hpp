#pragma once
// The program's lines on standard output and standard error, every write checked. Nothing else in the
// program writes to either stream (scripts/check_layers.sh refuses other writers), the progress
// spinner's own line and the platform floor aside.

#include <expected>
#include <string>
#include <string_view>

#include "sys/stdio.hpp"

namespace pressby {

// Writes `text` to standard output. Lost output throws OutputLost (see core/failure.hpp). A pipe whose
// reader has gone is no loss to report: at SIGPIPE's default the process has already ended at the
// write, and when SIGPIPE is ignored the lines are dropped, as the reader asked by leaving.
void print_out(std::string_view text);

// The same write with its failure returned, a closed pipe included, for a caller that ends its own way
// (the full screen, the help text) or that must not throw (a destructor).
std::expected<void, sys::WriteFailure> write_out(std::string_view text);

// Sends out what stdio still holds for standard output and throws OutputLost when any of it, at any
// time, was lost: the last check before a run that wrote through stdio ends well.
void finish_output();

// "cannot write to standard output: " + the system's reason.
std::string lost_output_description(std::string_view reason);

// Writes `text` to standard error, after what standard output already holds. A line that cannot go out
// has nowhere else to be told, so the loss is kept for take_error_output_loss() and the work goes on.
void print_err(std::string_view text);

// "Error: " + `description` on one line, through print_err: the line of every error a command reports.
void print_error_line(std::string_view description);

// Whether a line for standard error was lost since the last call. A run that would end well ends with
// status 1 instead: its status is all that is left to tell of the loss.
bool take_error_output_loss();

}  // namespace pressby
