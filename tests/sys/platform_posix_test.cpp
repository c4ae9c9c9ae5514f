// The platform floor on this system: the one writer of standard output and error, whole-file reads with
// their refusals, and detached programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/pty_session.hpp"
#include "support/scoped.hpp"
#include "sys/file.hpp"
#include "sys/process.hpp"
#include "sys/stdio.hpp"

namespace pressby::sys {
namespace {

using namespace std::chrono_literals;

TEST(StandardStreams, WriterSendsEveryByteAfterWhatStdioHeld) {
  for (Stream stream : {Stream::Output, Stream::Error}) {
    const int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    std::FILE* file = stream == Stream::Output ? stdout : stderr;
    testing::CaptureFd capture(fd);
    // The text has no newline, so stdout keeps it in its buffer even when line buffered, while
    // stderr, unbuffered by default, passes it on at once. Both must come out ahead of the
    // writer's bytes.
    std::fputs("held by stdio, ", file);
    const std::string big(300 * 1024, 'x');  // more than a pipe or one write takes at once
    EXPECT_TRUE(write_all(stream, "then the writer\n"));
    EXPECT_TRUE(write_all(stream, big));
    EXPECT_EQ(capture.finish(), "held by stdio, then the writer\n" + big);
  }
}

TEST(StandardStreams, LostOutputIsReportedWithTheSystemsReason) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int saved = ::dup(STDOUT_FILENO);
  // Empties stdio's buffer while descriptor 1 still leads to the real output. Text held from
  // earlier would otherwise go to the full device and be lost.
  std::fflush(stdout);
  ::dup2(full, STDOUT_FILENO);
  // The result is kept and checked only after standard output is restored: a failed ASSERT returns
  // from the test at once and would leave descriptor 1 on the full device, where the test's own
  // report would vanish too.
  auto written = write_all(Stream::Output, "lost\n");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(full);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No space left on device");
}

// A pipe whose reader has gone (SIGPIPE ignored) is told apart from lost output: the program leaves
// the first as it always has and reports the second.
TEST(StandardStreams, AClosedPipeIsToldApartFromLostOutput) {
  // With the signal's default action the write would end the whole test process; ignored, it makes
  // the write fail with EPIPE. The earlier handler is put back below, before the first check on
  // the result can return.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const int saved = ::dup(STDOUT_FILENO);
  std::fflush(stdout);
  ::dup2(ends[1], STDOUT_FILENO);
  auto written = write_stream(Stream::Output, "nobody reads this\n");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(ends[1]);
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().reader_gone);
  EXPECT_EQ(written.error().description, "Broken pipe");
}

// Bytes that stdio lost, or still holds and cannot send, are reported by the next check, and only once.
TEST(StandardStreams, FlushReportsWhatStdioLostOnce) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int saved = ::dup(STDOUT_FILENO);
  std::fflush(stdout);
  ::dup2(full, STDOUT_FILENO);
  std::fputs("held by stdio\n", stdout);
  auto held = flush_stream(Stream::Output);
  // Lost earlier by a flush whose result nobody looked at.
  std::fputs("lost unseen\n", stdout);
  // The failed flush leaves a mark only in the stream's error indicator, which is what the next
  // check has to go by.
  std::fflush(stdout);
  auto unseen = flush_stream(Stream::Output);
  // Nothing was printed since the previous check, so success here shows that reporting a loss also
  // clears it, even though the descriptor still leads to the full device.
  auto after = flush_stream(Stream::Output);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(full);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().description, "No space left on device");
  EXPECT_FALSE(held.error().reader_gone);
  EXPECT_FALSE(unseen);
  EXPECT_TRUE(after);
}

TEST(StandardStreams, APipeIsNoTerminal) {
  testing::CaptureFd capture(STDOUT_FILENO);
  EXPECT_FALSE(is_terminal(Stream::Output));
  capture.finish();
}

TEST(Files, RegularFileIsReadUpToItsLimitAndNothingElseIsRead) {
  testing::TempDir dir;
  const std::string small = dir.write("small.txt", "12345");
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  using Kind = FileRefusal::Kind;
  struct Case {
    std::string path;
    std::size_t limit;
    // No value means that the file must be read; the description is compared only for refusals.
    std::optional<Kind> refusal;
    std::string description;
  };
  // The small file holds five bytes, so a limit of 5 still admits it and 4 does not: the limit is
  // inclusive. A folder is refused as a system error, not as NotRegular.
  const Case cases[] = {
      {small, 5, std::nullopt, ""},
      {small, 4, Kind::TooLarge, ""},
      {fifo, 100, Kind::NotRegular, ""},  // never opened for reading: no writer needed, no stall
      {dir.path(), 100, Kind::System, "Is a directory"},
      {dir.path() + "/missing", 100, Kind::System, "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto text = read_regular_file(c.path, c.limit);
    if (!c.refusal) {
      ASSERT_TRUE(text) << c.path;
      EXPECT_EQ(*text, "12345");
      continue;
    }
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error().kind, *c.refusal) << c.path;
    EXPECT_EQ(text.error().description, c.description) << c.path;
  }
  EXPECT_TRUE(path_exists(fifo));
  EXPECT_FALSE(path_exists(dir.path() + "/missing"));
}

TEST(Files, WholeFileIsReadWhateverItsSize) {
  testing::TempDir dir;
  // 3145745 bytes: the odd 17 at the end keeps the size from being a multiple of any even buffer
  // size, so a partial last piece must be handled too.
  const std::string content(3 * 1024 * 1024 + 17, 'p');  // past the first buffer and a huge page
  auto text = read_whole_file(dir.write("page.html", content));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, content);
  auto missing = read_whole_file(dir.path() + "/missing.html");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(Programs, StartDetachedRunsTheProgramWithItsArgumentsAsGiven) {
  testing::TempDir dir;
  // The script sees this path as $2 and the awkward argument as $1; the "sh" before them only
  // fills $0.
  const std::string marker = dir.path() + "/ran";
  // One argument with a blank and a quote: no shell splits or reads it on the way.
  ASSERT_TRUE(start_detached({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a 'b' $c", marker}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string got;
  while (std::chrono::steady_clock::now() < deadline) {
    // The shell's redirection creates the file before printf fills it, so existence alone is not
    // enough and the content is compared as well.
    if (::access(marker.c_str(), F_OK) == 0 && (got = testing::read_file(marker)) == "a 'b' $c") break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, "a 'b' $c");

  EXPECT_EQ(start_detached({dir.path() + "/no-such-program"}).error(), "No such file or directory");
  EXPECT_FALSE(start_detached({}));
}

TEST(Programs, AForegroundProgramHasTheTerminalAndItsSettingsAreGivenBack) {
  testing::PtySession pty([] {
    // Standard output is not the terminal here: the program gets the terminal all the same.
    std::freopen("/dev/null", "w", stdout);
    // The program turns echo off and never restores it, so "echo on" below can only come from the
    // caller's side. It exits with 7 only if all three standard descriptors are terminals.
    auto status = run_in_foreground({"/bin/sh", "-c", "stty -echo; [ -t 0 ] && [ -t 1 ] && [ -t 2 ] && exit 7"});
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    // The report goes to standard error because standard output now leads to /dev/null; -1 would
    // mean that no status came back.
    std::fprintf(stderr, "status %d, echo %s\n", status.value_or(-1), (now.c_lflag & ECHO) != 0 ? "on" : "off");
  });
  EXPECT_TRUE(pty.wait_for_screen("status 7, echo on")) << pty.screen();
}

TEST(Programs, CtrlCEndsTheForegroundProgramAndNotTheOneWaitingForIt) {
  testing::PtySession pty([] {
    auto status = run_in_foreground({"/bin/sh", "-c", "echo ready; exec sleep 60"});
    std::printf("status %d\n", status.value_or(-1));
  });
  // Waiting for this word keeps the key from being sent before the program runs.
  ASSERT_TRUE(pty.wait_for_screen("ready"));
  // The terminal turns this byte into SIGINT for its foreground process group. The status is then
  // 128 + 2 = 130, and the waiting process still prints it and exits with 0.
  pty.send("\x03");
  EXPECT_TRUE(pty.wait_for_screen("status 130")) << pty.screen();
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Programs, ProgramsAreFoundOnlyAsExecutableFiles) {
  testing::TempDir dir;
  const std::string program = dir.write("bin/browser", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  dir.write("plain/browser", "not executable");
  std::filesystem::create_directories(dir.path() + "/folder/browser");
  // The file in the first folder has the right name but no execute permission, so the search must
  // go on to the second.
  EXPECT_EQ(find_program("browser", dir.path() + "/plain:" + dir.path() + "/bin"), program);
  // A name that is already a path is taken as it stands, without the search path.
  EXPECT_EQ(find_program(program, std::string("/nowhere")), program);
  // A folder usually carries execute bits too, so permission alone would wrongly accept this one.
  EXPECT_EQ(find_program("browser", dir.path() + "/plain:" + dir.path() + "/folder"), std::nullopt);
  EXPECT_EQ(find_program(dir.path() + "/plain/browser", std::nullopt), std::nullopt);
  // An empty name joined to a search folder would give the folder itself.
  EXPECT_EQ(find_program("", dir.path() + "/bin"), std::nullopt);
}

TEST(Programs, LinkOpenerIsFoundOnlyAsAnExecutableOnTheSearchPath) {
  testing::TempDir with, without;
  const std::string opener = with.write("xdg-open", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  without.write("xdg-open", "not executable");
  // The folder with the plain file comes first, so finding the opener means passing over a match
  // that cannot be run.
  EXPECT_EQ(find_link_opener(without.path() + ":" + with.path()), opener);
  EXPECT_EQ(find_link_opener(without.path()), std::nullopt);
}

}  // namespace
}  // namespace pressby::sys
