/*
 * Changes something for a test and puts it back when the object goes: a directory, an environment
 * variable, the target of a file descriptor. The free functions read whole files, and
 * wait_for_file polls one until some text turns up.
 */
#include "support/scoped.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/eintr.hpp"

namespace pressby::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pressby-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal instead of throwing, which in a destructor would
  // end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate getenv's pointer. A previous_ without a value means
  // the variable was not set, unlike one set to nothing.
  if (const char* old = ::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

CaptureFd::CaptureFd(int fd) : fd_(fd) {
  // Text buffered earlier must go to the old target, not into the capture.
  std::fflush(nullptr);
  char name[] = "/tmp/pressby-capture-XXXXXX";
  file_ = ::mkstemp(name);
  ::unlink(name);
  saved_ = ::dup(fd_);
  ::dup2(file_, fd_);
}

CaptureFd::~CaptureFd() {
  if (saved_ >= 0) finish();
}

std::string CaptureFd::finish() {
  // Flushed while fd_ still leads to the file, or the last buffered text would miss the capture.
  std::fflush(nullptr);
  ::dup2(saved_, fd_);
  ::close(saved_);
  saved_ = -1;
  // file_ and fd_ shared one offset, now behind what was written, so reading starts with a seek.
  std::string out;
  ::lseek(file_, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = retry_on_eintr([&] { return ::read(file_, buffer, sizeof buffer); })) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(file_);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool wait_for_file(const std::string& path, std::string_view text, std::chrono::milliseconds timeout) {
  // A file gives no word when it grows, so it is looked at again every few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A file that does not exist yet reads as empty and is tried again.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string read_test_data(const std::string& relative) {
  std::string path = PRESSBY_TEST_DATA;
  path += '/';
  path += relative;
  return read_file(path);
}

}  // namespace pressby::testing
