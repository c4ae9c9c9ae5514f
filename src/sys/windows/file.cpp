#include "sys/file.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

// Owns one handle from CreateFileW.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

FileRefusal refused_by_system(DWORD error) {
  return FileRefusal{FileRefusal::Kind::System, windows::describe_system_error(error)};
}

// Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; with it a folder opens like a file and is then told
// apart by its attributes, so it is described as on Linux rather than as a refusal of access.
HANDLE open_for_reading(const std::string& path) {
  return CreateFileW(windows::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Reads until the end of input: the end of a file, or a pipe whose writer closed it.
std::expected<std::string, std::string> read_everything(HANDLE in) {
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileType(in) == FILE_TYPE_DISK && GetFileSizeEx(in, &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
  }
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, chunk, sizeof chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      return std::unexpected(windows::describe_system_error(error));
    }
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

}  // namespace

std::expected<std::string, FileRefusal> read_regular_file(const std::string& path, std::size_t limit) {
  FileHandle file(open_for_reading(path));
  if (!file.valid()) return std::unexpected(refused_by_system(GetLastError()));
  // A pipe, a console or a device is never read, so it cannot stall the program.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(FileRefusal{FileRefusal::Kind::NotRegular, {}});
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::unexpected(refused_by_system(GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(FileRefusal{FileRefusal::Kind::System, "Is a directory"});
  }
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, {}});
  std::string text;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      return std::unexpected(refused_by_system(GetLastError()));
    }
    if (got == 0) break;
    text.append(chunk, got);
    // The file may have grown since its size was read.
    if (text.size() > limit) return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, {}});
  }
  return text;
}

bool path_exists(const std::string& path) {
  return GetFileAttributesW(windows::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<std::string, std::string> read_standard_input() {
  return read_everything(GetStdHandle(STD_INPUT_HANDLE));
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  FileHandle file(open_for_reading(path));
  if (!file.valid()) return std::unexpected(windows::describe_system_error(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(std::string("Is a directory"));
  }
  return read_everything(file.get());
}

std::expected<void, std::string> move_entry(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING: a file already at `to` stays and the move fails.
  if (!MoveFileExW(windows::widen(from).c_str(), windows::widen(to).c_str(), 0)) {
    return std::unexpected(windows::describe_system_error(GetLastError()));
  }
  return {};
}

}  // namespace pressby::sys
