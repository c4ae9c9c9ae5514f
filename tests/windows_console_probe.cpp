// Run in the console before and after pressby.exe, in the Windows console tests: appends what a program
// finds there to the file named by PRESSBY_PROBE_LOG (not to the screen, which wine may draw in part), so the test sees
// whether pressby gave back everything it changed: line input, echo and Ctrl-C handling, the screen shown (the first
// one, the program's standard output), a visible cursor, the console's colours and its code pages.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  const bool cooked = (mode & ENABLE_LINE_INPUT) && (mode & ENABLE_ECHO_INPUT) && (mode & ENABLE_PROCESSED_INPUT);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(output, &cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  // The screen shown is the one CONOUT$ opens; the same buffer as standard output when nothing was left
  // switched. A write to one shows in the other's cells only when they are one buffer.
  const HANDLE shown = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  const COORD corner{0, static_cast<SHORT>(info.srWindow.Bottom)};
  DWORD done = 0;
  wchar_t before = 0, after = 0;
  ReadConsoleOutputCharacterW(shown, &before, 1, corner, &done);
  FillConsoleOutputCharacterW(output, before == L'#' ? L'%' : L'#', 1, corner, &done);
  ReadConsoleOutputCharacterW(shown, &after, 1, corner, &done);
  FillConsoleOutputCharacterW(output, before, 1, corner, &done);
  const char* log = std::getenv("PRESSBY_PROBE_LOG");
  std::FILE* file = log != nullptr ? std::fopen(log, "ab") : nullptr;
  if (file == nullptr) return 1;
  std::fprintf(file, "input %s, screen %s, cursor %s, colours %02x, code pages %u/%u\n", cooked ? "cooked" : "raw",
               before != after ? "first" : "second", cursor.bVisible ? "shown" : "hidden",
               static_cast<unsigned>(info.wAttributes & 0xff), GetConsoleCP(), GetConsoleOutputCP());
  return std::fclose(file) == 0 ? 0 : 1;
}
