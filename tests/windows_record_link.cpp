// Stands in for a browser in the Windows tests: appends its arguments, one per line, to the file named
// by the PRESSBY_LINK_LOG variable.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("PRESSBY_LINK_LOG");
  if (log == nullptr) return 1;
  std::FILE* file = std::fopen(log, "ab");
  if (file == nullptr) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  return std::fclose(file) == 0 ? 0 : 1;
}
