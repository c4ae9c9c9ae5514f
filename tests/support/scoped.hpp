#pragma once
// RAII helpers for tests: a temporary directory, an environment variable set for a scope,
// and a file descriptor captured into a string.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pressby::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to path()/relative, creating parent folders.
  std::string write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);  // nullopt unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Redirects a file descriptor (1 or 2) into a temporary file until finish().
class CaptureFd {
 public:
  explicit CaptureFd(int fd);
  ~CaptureFd();
  CaptureFd(const CaptureFd&) = delete;
  CaptureFd& operator=(const CaptureFd&) = delete;
  std::string finish();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
};

// Reads a file of the test data folder (tests/data/...).
std::string read_test_data(const std::string& relative);
std::string read_file(const std::string& path);
// Waits until the file at `path` holds `text`: true, or false after `timeout`.
bool wait_for_file(const std::string& path, std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace pressby::testing
