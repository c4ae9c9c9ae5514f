// Windows has no permission modes in the POSIX sense: a folder under %LOCALAPPDATA% is the user's own
// already (its access list says so), so the folders and the file are created plainly. A symbolic link
// or a junction in the file's place is refused all the same: nothing of the user's is written through a
// link.
#include <windows.h>

#include <string>

#include "sys/private_files.hpp"

namespace pressby::sys {
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string system_words(DWORD error) {
  char* buffer = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string words = length > 0 && buffer != nullptr ? std::string(buffer, length) : "error " + std::to_string(error);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  return words;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A drive ("C:", "C:\\") or a share ("\\\\server\\share"): there already, and never made.
bool is_root(const std::wstring& prefix) {
  if (prefix.size() <= 3 && prefix.size() >= 2 && prefix[1] == L':') return true;
  if (!prefix.starts_with(L"\\\\")) return false;
  const std::size_t server_end = prefix.find_first_of(L"\\/", 2);
  return server_end == std::wstring::npos || prefix.find_first_of(L"\\/", server_end + 1) == std::wstring::npos;
}

}  // namespace

std::expected<void, std::string> create_private_folders(const std::string& path) {
  const std::wstring whole = wide(path);
  if (whole.empty()) return std::unexpected(system_words(ERROR_PATH_NOT_FOUND));
  // Every prefix ending before a separator, then the whole path; "C:" and "\\server\share" are skipped
  // as they cannot be made.
  for (std::size_t at = whole.find_first_of(L"\\/", 1);; at = whole.find_first_of(L"\\/", at + 1)) {
    const std::wstring prefix = at == std::wstring::npos ? whole : whole.substr(0, at);
    if (!is_root(prefix) && !is_folder(prefix) && !::CreateDirectoryW(prefix.c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS || !is_folder(prefix)) return std::unexpected(system_words(error));
    }
    if (at == std::wstring::npos) break;
  }
  return {};
}

std::expected<void, std::string> check_private_folder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(system_words(::GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return judge_private_folder({.kind = EntryFacts::Kind::Other}, 0);
  }
  return {};
}

std::expected<void, std::string> create_private_file(const std::string& path) {
  const std::wstring name = wide(path);
  // The attributes of a link are its own, not its target's.
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::unexpected(judge_private_file({.kind = EntryFacts::Kind::Link}, 0).error());
  }
  // CREATE_NEW: a file already there, whatever it holds, is left alone.
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return std::unexpected(system_words(error));
  }
  ::CloseHandle(file);
  return {};
}

}  // namespace pressby::sys
