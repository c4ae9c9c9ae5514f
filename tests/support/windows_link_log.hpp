#pragma once
// For the Windows tests that hand links to record_link.exe (tests/windows_record_link.cpp), the
// recording browser that sits beside the test binaries: where it is, and the log it writes.

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace pressby::testing {

// The folder of the running test binary, where record_link.exe is built.
inline std::filesystem::path folder_of_this_test() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// A fresh log for the recording browser, named to it by PRESSBY_LINK_LOG; lines() waits (10 s at most)
// for `count` lines, since the browser is not waited for.
class LinkLog {
 public:
  LinkLog()
      : path_(std::filesystem::temp_directory_path() /
              ("pressby-links-" + std::to_string(GetCurrentProcessId()) + ".txt")) {
    std::filesystem::remove(path_);
    SetEnvironmentVariableW(L"PRESSBY_LINK_LOG", path_.wstring().c_str());
  }
  ~LinkLog() { std::filesystem::remove(path_); }
  LinkLog(const LinkLog&) = delete;
  LinkLog& operator=(const LinkLog&) = delete;

  std::string lines(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(path_, std::ios::binary);
      std::ostringstream out;
      out << in.rdbuf();
      text = out.str();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pressby::testing
