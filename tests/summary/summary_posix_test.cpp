// The summary client against a mock service on 127.0.0.1 that records the exact request bytes, and
// the summary view that shows its outcome under the spinner.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/summary_view.hpp"
#include "core/config.hpp"
#include "core/failure.hpp"
#include "summary/cohere.hpp"
#include "summary/prompt.hpp"
#include "summary/summarizer.hpp"
#include "support/bounded_child.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::CaptureFd;
using testing::TempDir;

// A mock service answering every request with the same bytes and keeping the raw requests.
class RawServer : public testing::HttpServer {
 public:
  // The lambda owns the bytes and returns a copy for each request, so a second request gets the
  // same answer.
  explicit RawServer(std::string response)
      : HttpServer([response = std::move(response)](const std::string&) { return response; }) {}
  // One answer for the summarize endpoint and another for the Chat endpoint.
  RawServer(std::string summarize, std::string chat)
      : HttpServer([summarize = std::move(summarize), chat = std::move(chat)](const std::string& request) {
          // The raw request starts with its method and path, so the prefix is enough to choose.
          // Any other path, with a base path in front for instance, gets the summarize answer.
          return request.starts_with("POST /v2/chat ") ? chat : summarize;
        }) {}
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
};

// Content-Length is the size in bytes, so a body with UTF-8 in it is announced correctly. The
// reason phrase is X for every status, so no test can depend on it.
std::string http_response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The request must hold the blank line that ends its headers; the four characters skipped are that
// CR LF CR LF.
std::string body_of(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

// The header lines the program sets itself, in order (the client's own ones left out).
std::vector<std::string> program_headers(const std::string& request) {
  std::vector<std::string> lines;
  // This is the CR LF that ends the last header line, so that line is still found whole, and the
  // step past it moves beyond end and stops the loop.
  std::size_t end = request.find("\r\n\r\n");
  // Starts after the first CR LF, which leaves out the request line.
  for (std::size_t at = request.find("\r\n") + 2; at < end;) {
    std::size_t next = request.find("\r\n", at);
    std::string line = request.substr(at, next - at);
    at = next + 2;
    // The match is by exact case, as the client writes these names. A cleared line is the mark for
    // one to skip, so a header that is not listed here shows up in the result and fails an exact
    // comparison.
    for (std::string_view own : {"Host:", "User-Agent:", "Accept:", "accept-encoding:", "Content-Length:"}) {
      if (line.starts_with(own)) line.clear();
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The JSON text of a string, quotes left out.
std::string escaped(const std::string& text) {
  // dump() puts one quote at each end, which is why two characters fewer are taken from position
  // 1.
  std::string quoted = nlohmann::json(text).dump();
  return quoted.substr(1, quoted.size() - 2);
}

// The text must already be escaped for JSON, since it is pasted in as it is. The instruction is
// written out here rather than taken from the program's constant, so a change of the prompt fails
// the tests that compare this body.
std::string chat_body(const std::string& model, const std::string& escaped_text) {
  return R"({"model":")" + model + R"(","messages":[{"role":"system","content":")" +
         R"(Summarize the article that follows as a long list of bullet points, one per line, each line )"
         R"(starting with \"- \". Write in the language of the article. Answer with the bullet points only, )"
         R"(without any preamble."},{"role":"user","content":")" +
         escaped_text + R"("}],"temperature":0.3})";
}

// The argument is raw JSON, not a string to quote, so a test can give an empty list, items of
// other types or items of the wrong shape.
std::string chat_answer(const std::string& content_items) {
  return R"({"id":"c1","finish_reason":"COMPLETE","message":{"role":"assistant","content":)" + content_items + "}}";
}

// How one run of show_summary ended. At most one of status, fatal and error is set, because each
// comes from a different way out of the call; with none set the summary was shown.
struct Outcome {
  std::string out;
  std::optional<int> status;  // an orderly end
  std::optional<std::string> fatal;
  std::optional<std::string> error;  // returned to the caller
};

// GoogleTest makes a new fixture for each test, so each starts with an empty home directory.
// Within one test the directory is shared by all the runs, and a configuration written for one
// table row is still there for the next.
class Summary : public ::testing::Test {
 protected:
  // A test that never calls this runs without a configuration file.
  void write_config(const std::string& content) { home_.write(".config/pressby.json", content); }

  Outcome summarize(const std::string& base, std::string_view text) {
    // The environment is passed in, so the home directory and service address of whoever runs the
    // tests play no part.
    Context context = Context::from_env(Env{{"HOME", home_.path()}, {"PRESSBY_COHERE_URL", base}}, false);
    Outcome outcome;
    // The capture has to be in place before show_summary runs, and it outlives the try block so
    // that lines printed before an exception are kept.
    CaptureFd out(1);
    try {
      // A failure can come back as a value or leave as an exception; the value is recorded here
      // and the exceptions below.
      if (auto result = show_summary(text, context); !result) outcome.error = result.error().description;
    } catch (const ExitRequest& end) {
      outcome.status = end.status;
    } catch (const FatalError& stop) {
      outcome.fatal = stop.message();
    }
    outcome.out = out.finish();
    return outcome;
  }

  // The same with standard output on a full device: what the run ended with, if it ended as lost output.
  std::optional<std::string> summarize_into_full_device(const std::string& base, std::string_view text) {
    Context context = Context::from_env(Env{{"HOME", home_.path()}, {"PRESSBY_COHERE_URL", base}}, false);
    // Text already buffered by the test program must go out before descriptor 1 is switched, or it
    // would be written to the full device and be mistaken for the run's own lost output.
    std::fflush(stdout);
    // A duplicate keeps the real standard output reachable, so that it can be put back afterwards.
    const int saved = ::dup(1);
    // On Linux, opening /dev/full succeeds and each write to it fails with "No space left on
    // device".
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ::dup2(full, 1);
    ::close(full);
    // Stays empty when the run ends in any other way, by a return or by another exception, so the
    // caller's comparison fails for those.
    std::optional<std::string> lost;
    try {
      (void)show_summary(text, context);
    } catch (const OutputLost& end) {
      lost = end.description;
    } catch (...) {
    }
    // Flushed while descriptor 1 is still the full device, so that what is left in the buffer is
    // tried there and not on the real output.
    std::fflush(stdout);
    // The error flag of stdout is sticky; left set, it would make a later check of the stream fail
    // in a test that has nothing to do with this one.
    std::clearerr(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return lost;
  }

  // The same in a child process: a crash or a hang fails the test, not the test binary.
  testing::ChildOutcome summarize_in_child(const std::string& base, std::string_view text) {
    Context context = Context::from_env(Env{{"HOME", home_.path()}, {"PRESSBY_COHERE_URL", base}}, false);
    return testing::run_in_child([&] {
      // Status 7 marks an error returned to the caller, which keeps it apart from the status 1 of
      // an orderly end.
      if (auto result = show_summary(text, context); !result) end_with_status(7);
    });
  }

  // The HOME of each run that goes through the helpers above; write_config and the Env they build
  // must use the same directory.
  TempDir home_;
};

TEST_F(Summary, RequestCarriesTheHeadersInOrderAndTheCompactBody) {
  write_config(R"({"cohere_token": "tok-123"})");
  RawServer server(http_response(200, R"({"summary":"- one"})"));
  // The text mixes what JSON must escape (quotes, a backslash, a tab, CR LF) with é, which must go
  // out as its two UTF-8 bytes.
  summarize(server.origin(), "say \"hi\"\\\tthen\r\nbye \xc3\xa9");
  ASSERT_EQ(server.requests().size(), 1u);
  std::string request = server.requests()[0].raw;
  EXPECT_TRUE(request.starts_with("POST /summarize HTTP/1.1\r\n")) << request;
  // Each search starts with the CR LF of the line before, so a name can match only at the start of
  // a header line, and the value is checked to its end.
  std::size_t auth = request.find("\r\nAuthorization: Bearer tok-123\r\n");
  std::size_t version = request.find("\r\nCohere-Version: 2021-11-08\r\n");
  std::size_t type = request.find("\r\nContent-Type: application/json\r\n");
  // The order check below compares positions, and npos would compare as a very large one, so all
  // three must be found first.
  ASSERT_NE(auth, std::string::npos) << request;
  ASSERT_NE(version, std::string::npos) << request;
  ASSERT_NE(type, std::string::npos) << request;
  EXPECT_LT(auth, version);
  EXPECT_LT(version, type);
  std::string body = request.substr(request.find("\r\n\r\n") + 4);
  // The whole body is compared as text, so spacing, member order and escapes all count. The
  // literal is broken around é because a raw string would not read \xc3\xa9 as bytes.
  EXPECT_EQ(body, R"({"model":"summarize-xlarge","length":"long","format":"bullets","presence_penalty":0,)"
                  R"("text":"say \"hi\"\\\tthen\r\nbye )"
                  "\xc3\xa9"
                  R"(","temperature":0.3})");
}

TEST_F(Summary, EmptyTextAndAbsentTokenAreSentAsTheyAre) {
  // The file is there but has no cohere_token. That is a different case from no file at all: the
  // request is still sent, with the word null as its token.
  write_config(R"({"other": 1})");
  RawServer server(http_response(200, R"({"summary":"ok"})"));
  summarize(server.origin(), "");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].raw.find("\r\nAuthorization: Bearer null\r\n"), std::string::npos);
  EXPECT_NE(server.requests()[0].raw.find(R"("text":"",)"), std::string::npos);
}

TEST_F(Summary, AnswersEndAsTabled) {
  // When out is "<not json>" it is a marker and not expected text: the message then ends in the
  // parser's own words, so only its start and its fixed middle are compared.
  struct Case {
    const char* name;
    std::string response;
    std::string out;  // expected standard output; "<origin>" is replaced
    std::optional<int> status;
    bool fatal;
    bool error;
  };
  std::string auth =
      "× Ia drafting novelty\nError: Failed to auth with cohere_token\n"
      "Check your config $HOME/.config/pressby.json\nOr your token has expired\n";
  // A missing summary member prints null and a number prints its digits. Of the escape sequence
  // only the control character goes, so "[2J" stays as text. The last answer is 10,485,760 letters
  // plus 14 bytes of JSON around them, and it comes back as an error with nothing printed.
  std::vector<Case> cases = {
      {"multi-line summary", http_response(200, R"({"summary":"- first\n- second"})"),
       "\n- first\n- second\n√ Ia drafting novelty\n", std::nullopt, false, false},
      {"no summary member", http_response(200, R"({"id":"x"})"), "\nnull\n√ Ia drafting novelty\n", std::nullopt, false,
       false},
      {"number summary", http_response(200, R"({"summary":7})"), "\n7\n√ Ia drafting novelty\n", std::nullopt, false,
       false},
      {"controls removed", http_response(200, "{\"summary\":\"a\\u001b[2Jb\"}"), "\na[2Jb\n√ Ia drafting novelty\n",
       std::nullopt, false, false},
      {"401", http_response(401, R"({"message":"bad token"})"), auth, 1, false, false},
      {"500", http_response(500, "{}"), "× Ia drafting novelty\nError: <origin>/summarize: status code 500\n", 1, false,
       false},
      {"invalid json", http_response(200, "{not json"), "<not json>", 1, false, false},
      {"over the limit", http_response(200, "{\"summary\":\"" + std::string(10'485'760, 'a') + "\"}"), "", std::nullopt,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(R"({"cohere_token": "s3cret-token"})");
    RawServer server(c.response);
    Outcome outcome = summarize(server.origin(), "text");
    std::string expected = c.out;
    // The port is known only once the server exists, so the address is filled in here; 8 is the
    // length of "<origin>".
    if (auto at = expected.find("<origin>"); at != std::string::npos) expected.replace(at, 8, server.origin());
    if (expected == "<not json>") {
      EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: " + server.origin() + "/")) << outcome.out;
      EXPECT_NE(outcome.out.find(": the answer is not JSON: "), std::string::npos) << outcome.out;
    } else if (!c.fatal) {
      EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.fatal.has_value(), c.fatal);
    EXPECT_EQ(outcome.error.has_value(), c.error);
    // The token is looked for in all three places a run can leave text, in the rows that succeed
    // as well.
    EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(outcome.fatal.value_or("").find("s3cret"), std::string::npos);
    EXPECT_EQ(outcome.error.value_or("").find("s3cret"), std::string::npos);
  }
}

// The provider prints nothing and ends nothing: it answers the summary or why there is none, in its own words.
TEST_F(Summary, ClientReturnsTheSummaryOrTheKindOfFailure) {
  // An unset failure means the summary itself is expected, compared whole; otherwise summary is a
  // piece to find in the description, beside the exact kind.
  struct Case {
    const char* name;
    bool config;
    std::string response;
    std::optional<SummaryFailure> failure;
    std::string summary;  // or a piece of the failure's description
  };
  // The first summary keeps its CR LF: the client returns the service's text unchanged, and it is
  // show_summary that removes the carriage return.
  const std::vector<Case> cases = {
      {"summary", true, http_response(200, R"({"summary":"- a\r\n- b"})"), std::nullopt, "- a\r\n- b"},
      {"no configuration", false, http_response(200, R"({"summary":"x"})"), SummaryFailure::Configuration, ""},
      {"401", true, http_response(401, "{}"), SummaryFailure::Failed,
       "Failed to auth with cohere_token\nCheck your config $HOME/.config/pressby.json\nOr your token has expired"},
      {"500", true, http_response(500, "{}"), SummaryFailure::Failed, "/summarize: status code 500"},
      {"not JSON", true, http_response(200, "<html>busy</html>"), SummaryFailure::Failed,
       "/summarize: the answer is not JSON: "},
      {"over the limit", true, http_response(200, "{\"summary\":\"" + std::string(10'485'760, 'a') + "\"}"),
       SummaryFailure::Unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each row, not the fixture's: there the file of an earlier row would still be
    // found by the row that needs none.
    TempDir home;
    if (c.config) home.write(".config/pressby.json", R"({"cohere_token": "t"})");
    RawServer server(c.response);
    Context context = Context::from_env(Env{{"HOME", home.path()}, {"PRESSBY_COHERE_URL", server.origin()}}, false);
    CaptureFd out(1);
    // This can fail before there is a client at all, as it may without a configuration.
    auto summarizer = make_summarizer(context.settings.summary);
    // An error from make_summarizer is put into the same type as one from summarize, so the checks
    // below need not know which of the two refused.
    auto result = summarizer ? (*summarizer)->summarize("text", {})
                             : std::expected<std::string, SummaryError>(std::unexpect, summarizer.error());
    // Flushed first, so that text a stray print left in the stdio buffer counts as output.
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), "");
    if (!c.failure) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c.summary);
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, *c.failure);
    EXPECT_NE(result.error().description.find(c.summary), std::string::npos) << result.error().description;
    // Among the failures, only the row without a configuration may leave the server without a
    // request; the others must have failed on an answer.
    EXPECT_EQ(server.requests().empty(), !c.config);
  }
}

TEST_F(Summary, MissingConfigurationSendsNothing) {
  RawServer server(http_response(200, R"({"summary":"x"})"));
  // No configuration was written, so the run must stop before the network, although a server is
  // ready with a good answer.
  Outcome outcome = summarize(server.origin(), "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out,
            "× Ia drafting novelty\nFailed to get config cohere_token\n"
            "Configure yout Cohere token in config file $HOME/.config/pressby.json\n");
  EXPECT_TRUE(server.requests().empty());
}

// The summary, a refusal's error lines and the missing configuration's lines all go to standard output:
// when they cannot be written, the run ends as lost output, not as a summary shown or an orderly end.
TEST_F(Summary, EveryOutcomeOnAFullDeviceIsLostOutput) {
  // An unset config stands for no file at all, not for an empty one.
  struct Case {
    std::string name;
    std::optional<std::string> config;
    std::string answer;
  };
  const Case cases[] = {
      {"summary", R"({"cohere_token": "tok"})", http_response(200, R"({"summary":"- one"})")},
      {"refused", R"({"cohere_token": "tok"})", http_response(401, "{}")},
      {"no configuration", std::nullopt, http_response(200, R"({"summary":"- one"})")},
  };
  for (const auto& c : cases) {
    home_.write(".config/pressby.json", c.config.value_or("{}"));
    // The rows share one home directory, so the file has to be removed for this row; an empty
    // object in its place would be a configuration without a token, which still sends a request.
    if (!c.config) std::remove((home_.path() + "/.config/pressby.json").c_str());
    RawServer server(c.answer);
    // The description is the same for all three rows: what the run was about to print makes no
    // difference once the write fails.
    EXPECT_EQ(summarize_into_full_device(server.origin(), "text"),
              "cannot write to standard output: No space left on device")
        << c.name;
  }
}

TEST_F(Summary, TokenIsNeverSentInTheClearToAnotherHost) {
  write_config(R"({"cohere_token": "s3cret-token"})");
  // The address is from a block reserved for documentation, so no real service is there. It is
  // plain http to a host other than this machine, and the run must end as an error that does not
  // show the token.
  Outcome outcome = summarize("http://192.0.2.1:9", "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: ")) << outcome.out;
  EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
}

// A summary request redirected (307 and 308 keep the method and the body) to another server goes there
// without the token; the service's own origin still gets it.
TEST_F(Summary, ARedirectToAnotherServerNeverCarriesTheToken) {
  // With the summarize request chosen outright there is no Chat fallback, so each server should
  // see exactly one request.
  write_config(R"({"cohere_token": "s3cret-token", "cohere_api": "summarize"})");
  for (int status : {307, 308}) {
    // The second server is on the same host and differs only in its port, so a check of the host
    // name alone would take it for the same service.
    RawServer elsewhere(http_response(200, R"({"summary":"- from elsewhere"})"));
    const std::string redirect = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + elsewhere.origin() +
                                 "/summarize\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    RawServer service(redirect);
    summarize(service.origin(), "the article");
    ASSERT_EQ(service.requests().size(), 1u) << status;
    // The token must be seen at the first server; without this, a client that never sends it would
    // pass the checks below.
    EXPECT_NE(service.requests()[0].raw.find("\r\nAuthorization: Bearer s3cret-token\r\n"), std::string::npos)
        << status;
    ASSERT_EQ(elsewhere.requests().size(), 1u) << status;
    const std::string moved = elsewhere.requests()[0].raw;
    // Still a POST, so the redirect was followed with its method kept. The header is then looked
    // for by name as well as by value, since an Authorization line with anything else in it would
    // be wrong too.
    EXPECT_TRUE(moved.starts_with("POST /summarize ")) << moved;
    EXPECT_EQ(moved.find("s3cret"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("Authorization"), std::string::npos) << moved;
  }
}

TEST_F(Summary, RefusedConnectionIsARequestError) {
  write_config(R"({"cohere_token": "s3cret-token"})");
  // Nothing listens on port 1; a port freed by an earlier server could be taken by a test running beside.
  Outcome outcome = summarize("http://127.0.0.1:1", "text");
  // A connection that fails ends like a refusal by the service: status 1 and an error line under
  // the spinner's, with no exception reaching the test.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: ")) << outcome.out;
  EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
}

TEST_F(Summary, SummarizeRequestAloneWhenItSucceeds) {
  write_config(R"({"cohere_token": "tok-123"})");
  // A Chat answer is ready as well, so an unwanted second request would be answered and counted
  // rather than fail by itself.
  RawServer server(http_response(200, R"({"summary":"- old"})"), http_response(200, chat_answer("[]")));
  Outcome outcome = summarize(server.origin(), "text");
  EXPECT_EQ(outcome.out, "\n- old\n√ Ia drafting novelty\n");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].raw.starts_with("POST /summarize HTTP/1.1\r\n"));
}

// A service without the summarize endpoint (or that no longer takes its request) gets the Chat
// request once, with its own headers and body, under the same spinner.
TEST_F(Summary, GoneSummarizeEndpointFallsBackToOneChatRequest) {
  // text is what the program is given and escaped_text what the body must hold, written by hand so
  // that the escaping is not checked against itself.
  struct Case {
    int status;
    std::string text;
    std::string escaped_text;  // as it must appear in the body
  };
  std::vector<Case> cases = {
      {404, "say \"hi\"\\\tthen\r\nbye \xc3\xa9 \x01\x1f \xe6\x97\xa5",
       R"(say \"hi\"\\\tthen\r\nbye )"
       "\xc3\xa9"
       R"( \u0001\u001f )"
       "\xe6\x97\xa5"},
      {410, "", ""},
      {400, "plain", "plain"},
      {422, "line\nline", R"(line\nline)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    write_config(R"({"cohere_token": "tok-123"})");
    RawServer server(http_response(c.status, R"({"message":"gone"})"),
                     http_response(200, chat_answer(R"([{"type":"text","text":"- from chat"}])")));
    Outcome outcome = summarize(server.origin(), c.text);
    // One success line and no error line: the refused first request leaves no trace in the output.
    EXPECT_EQ(outcome.out, "\n- from chat\n√ Ia drafting novelty\n");
    EXPECT_FALSE(outcome.status || outcome.fatal || outcome.error);
    std::vector<std::string> requests;
    for (const auto& request : server.requests()) requests.push_back(request.raw);
    // The two requests are read by index below, so a different count has to stop the test here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("POST /summarize HTTP/1.1\r\n")) << requests[0];
    EXPECT_TRUE(requests[1].starts_with("POST /v2/chat HTTP/1.1\r\n")) << requests[1];
    // The comparison covers the whole list, so it also shows that Cohere-Version, which goes with
    // the summarize request, is not sent to the Chat endpoint.
    EXPECT_EQ(program_headers(requests[1]),
              (std::vector<std::string>{"Authorization: Bearer tok-123", "Content-Type: application/json"}));
    // The configuration names no model, so this is the default one.
    EXPECT_EQ(body_of(requests[1]), chat_body("command-a-03-2025", c.escaped_text));
  }
}

TEST_F(Summary, ChatRequestCutsALongTextAtALineBreak) {
  // 250,000 characters of two bytes each in lines of 100 characters, shifted by two: the 200,000th
  // character falls inside a line, so the text ends with the line before it.
  std::string line;
  // 98 letters and the CR LF make the 100 characters of a line, in 198 bytes.
  for (int i = 0; i < 98; ++i) line += "\xc3\xbc";
  line += "\r\n";
  std::string text = "ab";
  // "ab" and 2,500 lines give 250,002 characters, well over the limit.
  for (int i = 0; i < 2500; ++i) text += line;
  std::string kept = "ab";
  // "ab" and 1,999 lines are 199,902 characters, so the limit of 200,000 takes in the 98 letters
  // of the next line but not its line break. That line therefore does not count as whole and is
  // dropped.
  for (int i = 0; i < 1999; ++i) kept += line;
  // The line break at the cut is dropped as well, both its CR and its LF.
  kept.resize(kept.size() - 2);

  // Chat is chosen outright, so the only request recorded is the one whose body is checked.
  write_config(R"({"cohere_token": "tok-123", "cohere_api": "chat"})");
  RawServer server(http_response(200, chat_answer(R"([{"type":"text","text":"- ok"}])")));
  Outcome outcome = summarize(server.origin(), text);
  EXPECT_EQ(outcome.out, "\n- ok\n√ Ia drafting novelty\n");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(body_of(server.requests()[0].raw), chat_body("command-a-03-2025", escaped(kept)));
}

TEST(ChatCut, KeepsWholeLinesAndWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string kept;
  };
  // In the fourth row the limit of 7 ends after the second CR; the LF that follows sits right at
  // the limit, so "cd" counts as a whole line and the CR goes too. In the fifth, 6 characters
  // reach into "cdef", so the text goes back to "ab". A line break at the very start leaves
  // nothing.
  std::vector<Case> cases = {
      {"abc", 3, "abc"},                                              // not longer than the limit
      {"abcdef", 3, "abc"},                                           // no line break: the limit itself
      {"ab\ncdef", 5, "ab"},                                          // LF
      {"ab\r\ncd\r\nef", 7, "ab\r\ncd"},                              // the line break right at the limit
      {"ab\r\ncdef", 6, "ab"},                                        // CR LF
      {"\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9", 4, "\xc3\xa9\xc3\xa9"},  // characters, not bytes
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 1, "\xe6\x97\xa5"},    // never inside a sequence
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1, "\xf0\x9f\x98\x80"},
      {"\nabc", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_for_chat(c.text, c.limit), c.kept) << c.text;
  // Without a second argument the limit is 200,000: a text of exactly that length stays whole, and
  // one character more is cut off where there is no line break to go back to.
  EXPECT_EQ(cut_for_chat(std::string(200'000, 'x')).size(), 200'000u);
  EXPECT_EQ(cut_for_chat(std::string(200'001, 'x')).size(), 200'000u);
}

// Authentication, rate limits, server errors and transport failures are not a missing endpoint.
TEST_F(Summary, OtherFailuresDoNotFallBack) {
  std::string auth =
      "× Ia drafting novelty\nError: Failed to auth with cohere_token\n"
      "Check your config $HOME/.config/pressby.json\nOr your token has expired\n";
  // None of these says that the endpoint is gone, unlike 400, 404, 410 and 422, which do lead to
  // the Chat request.
  for (int status : {401, 403, 429, 500, 503}) {
    SCOPED_TRACE(status);
    write_config(R"({"cohere_token": "s3cret-token"})");
    RawServer server(http_response(status, "{}"), http_response(200, chat_answer("[]")));
    Outcome outcome = summarize(server.origin(), "text");
    EXPECT_EQ(outcome.status, 1);
    // Only 401 gets the advice about the token; 403 is reported by its number like the rest.
    EXPECT_EQ(outcome.out, status == 401 ? auth
                                         : "× Ia drafting novelty\nError: " + server.origin() +
                                               "/summarize: status code " + std::to_string(status) + "\n");
    // The Chat answer was ready, so a count of one shows that it was not asked for, and also that
    // 429 and 503 are not tried again.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
  }
  Outcome refused = summarize("http://127.0.0.1:1", "text");  // nothing listens on port 1
  EXPECT_EQ(refused.status, 1);
  // The message names the address that failed, which shows which endpoint was tried last.
  EXPECT_NE(refused.out.find("/summarize"), std::string::npos) << refused.out;
  EXPECT_EQ(refused.out.find("/v2/chat"), std::string::npos) << refused.out;
}

// Only a refusal with status 401 is an authentication failure, not any description with "401" in it.
TEST_F(Summary, AnAddressWith401InItIsNoAuthenticationFailure) {
  write_config(R"({"cohere_token": "s3cret-token", "cohere_api": "summarize"})");
  RawServer server(http_response(500, "{}"));
  // The number stands in the path, so it is part of the address the error line prints, while the
  // real status is 500.
  const std::string base = server.origin() + "/v401";
  Outcome outcome = summarize(base, "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "× Ia drafting novelty\nError: " + base + "/summarize: status code 500\n");
  // The same for a failure without any status: here the address is the only place where the number
  // can come from.
  Outcome refused = summarize("http://127.0.0.1:1/401", "text");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.find("Failed to auth"), std::string::npos) << refused.out;
}

TEST_F(Summary, ApiSettingChoosesTheOnlyRequest) {
  {
    // 404 would lead to the Chat request if the setting were absent; with it, the refusal is the
    // outcome.
    write_config(R"({"cohere_token": "tok", "cohere_api": "summarize", "cohere_model": "m-1"})");
    RawServer server(http_response(404, "{}"), http_response(200, chat_answer("[]")));
    Outcome outcome = summarize(server.origin(), "text");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "× Ia drafting novelty\nError: " + server.origin() + "/summarize: status code 404\n");
    EXPECT_EQ(server.requests().size(), 1u);
  }
  {
    // The other way round: the summarize answer would succeed, but it must not be asked for.
    write_config(R"({"cohere_token": "tok", "cohere_api": "chat", "cohere_model": "command-r7b-12-2024"})");
    RawServer server(http_response(200, R"({"summary":"- old"})"),
                     http_response(200, chat_answer(R"([{"type":"text","text":"- new"}])")));
    Outcome outcome = summarize(server.origin(), "t\"x");
    EXPECT_EQ(outcome.out, "\n- new\n√ Ia drafting novelty\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].raw.starts_with("POST /v2/chat HTTP/1.1\r\n"));
    // The model comes from the configuration here, and the quote in the text shows that escaping
    // does not depend on the fallback.
    EXPECT_EQ(body_of(server.requests()[0].raw), chat_body("command-r7b-12-2024", R"(t\"x)"));
  }
}

// Every Chat answer reached through the fallback; the outcome is that of the Chat request.
TEST_F(Summary, ChatAnswersEndAsTabled) {
  struct Case {
    const char* name;
    std::string response;
    std::string out;  // "<origin>" is replaced
    std::optional<int> status;
    bool fatal;
    bool error;
  };
  std::string auth =
      "× Ia drafting novelty\nError: Failed to auth with cohere_token\n"
      "Check your config $HOME/.config/pressby.json\nOr your token has expired\n";
  // Text items are joined with nothing between them, so the line break in the first row comes from
  // the first item itself. An item counts only if its type is "text" and its text is a string; the
  // number, the bare string and the item without a type are passed over. When nothing counts, null
  // is printed, as for a missing summary. A tab comes out as a space.
  std::vector<Case> cases = {
      {"several text items",
       http_response(200, chat_answer(R"([{"type":"text","text":"- one\n"},{"type":"text","text":"- two"}])")),
       "\n- one\n- two\n√ Ia drafting novelty\n", std::nullopt, false, false},
      {"no items", http_response(200, chat_answer("[]")), "\nnull\n√ Ia drafting novelty\n", std::nullopt, false,
       false},
      {"no message", http_response(200, R"({"id":"x"})"), "\nnull\n√ Ia drafting novelty\n", std::nullopt, false,
       false},
      {"only other items", http_response(200, chat_answer(R"([{"type":"thinking","thinking":"- hmm"}])")),
       "\nnull\n√ Ia drafting novelty\n", std::nullopt, false, false},
      {"text among other items",
       http_response(200, chat_answer(R"([{"type":"thinking","text":"- no"},{"type":"text","text":"- yes"},)"
                                      R"({"type":"text","text":7},"text",{"text":"- untyped"}])")),
       "\n- yes\n√ Ia drafting novelty\n", std::nullopt, false, false},
      {"controls and CR removed, LF kept",
       http_response(200, chat_answer(R"([{"type":"text","text":"- a\r\n- b\u001b[2J\rc\t."}])")),
       "\n- a\n- b[2Jc .\n√ Ia drafting novelty\n", std::nullopt, false, false},
      {"401", http_response(401, R"({"message":"invalid api token"})"), auth, 1, false, false},
      {"500", http_response(500, "{}"), "× Ia drafting novelty\nError: <origin>/v2/chat: status code 500\n", 1, false,
       false},
      {"invalid json", http_response(200, "{not json"), "<not json>", 1, false, false},
      {"over the limit",
       http_response(200, chat_answer(R"([{"type":"text","text":")" + std::string(10'485'760, 'a') + "\"}]")), "",
       std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(R"({"cohere_token": "s3cret-token"})");
    // The 404 on the first request is what sends each row on to the Chat endpoint.
    RawServer server(http_response(404, "{}"), c.response);
    Outcome outcome = summarize(server.origin(), "text");
    std::string expected = c.out;
    if (auto at = expected.find("<origin>"); at != std::string::npos) expected.replace(at, 8, server.origin());
    if (expected == "<not json>") {
      EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: " + server.origin() + "/")) << outcome.out;
      EXPECT_NE(outcome.out.find(": the answer is not JSON: "), std::string::npos) << outcome.out;
    } else if (!c.fatal) {
      EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.fatal.has_value(), c.fatal);
    EXPECT_EQ(outcome.error.has_value(), c.error);
    // Two in every row: a Chat request that fails is neither repeated nor followed by another
    // summarize request.
    EXPECT_EQ(server.requests().size(), 2u);
    // An unset message is read as an empty text, so one loop covers every way a row can end.
    for (const std::string& text : {outcome.out, outcome.fatal.value_or(""), outcome.error.value_or("")}) {
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
  }
}

TEST_F(Summary, SummaryKeepsLineFeedsAndLosesCarriageReturns) {
  write_config(R"({"cohere_token": "tok"})");
  RawServer server(http_response(200, R"({"summary":"- one\r\n- two\roverwritten"})"));
  Outcome outcome = summarize(server.origin(), "text");
  // The CR before a line feed goes and the line break stays; the lone CR goes without a break in
  // its place, so "two" and "overwritten" run together.
  EXPECT_EQ(outcome.out, "\n- one\n- twooverwritten\n√ Ia drafting novelty\n");
}

// An answer nested a million levels deep is invalid JSON for the program, at either endpoint: a failure
// of the summary, told like the others, not a stop of the program.
TEST_F(Summary, DeeplyNestedAnswerIsInvalidJson) {
  const std::size_t depth = 1'000'000;
  // Two million brackets are far fewer bytes than the answers that are over the limit, so it is
  // the depth that is refused here and not the size.
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  for (std::string api : {"summarize", "chat"}) {
    SCOPED_TRACE(api);
    write_config(R"({"cohere_token": "tok", "cohere_api": ")" + api + "\"}");
    // The server holds both answers and picks by path, so the same lines serve either setting of
    // cohere_api.
    RawServer server(http_response(200, "{\"summary\": " + deep + "}"),
                     http_response(200, R"({"message":{"content":)" + deep + "}}"));
    // A parser that recursed into each level could run out of stack and kill the process, which
    // only a child can report as a failed test.
    auto outcome = summarize_in_child(server.origin(), "text");
    // Status 1 is the orderly end after an error line; 7 would mean that the error was returned to
    // the caller instead.
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("\nError: " + server.origin()), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(": the answer is not JSON: "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("parse error"), std::string::npos) << outcome.output;
  }
  // The deepest answer still read: 512 levels with the top-level object.
  write_config(R"({"cohere_token": "tok"})");
  // The object is one level and the arrays are 511 more. A summary that is not a string is printed
  // as its JSON text, so the brackets come back unchanged.
  RawServer server(http_response(200, "{\"summary\": " + std::string(511, '[') + std::string(511, ']') + "}"));
  Outcome outcome = summarize(server.origin(), "text");
  EXPECT_EQ(outcome.out, "\n" + std::string(511, '[') + std::string(511, ']') + "\n√ Ia drafting novelty\n");
}

TEST_F(Summary, TokenIsTrimmedAndAControlCharacterInsideIsNeverSent) {
  {
    // The escape is one for JSON, so the token read from the file ends in a real line feed, which
    // must be gone from the header.
    write_config("{\"cohere_token\": \"tok-123\\n\"}");
    RawServer server(http_response(200, R"({"summary":"- ok"})"));
    Outcome outcome = summarize(server.origin(), "text");
    EXPECT_EQ(outcome.out, "\n- ok\n√ Ia drafting novelty\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(program_headers(server.requests()[0].raw),
              (std::vector<std::string>{"Authorization: Bearer tok-123", "Cohere-Version: 2021-11-08",
                                        "Content-Type: application/json"}));
    // The expected body comes from the program's own function, so this shows only that the trimmed
    // token leaves the body alone; the exact text of that body is pinned in the test of the
    // request's headers and body.
    EXPECT_EQ(body_of(server.requests()[0].raw), summary_request_body("text"));
  }
  // A CR LF inside would end the header and start another one. The NUL is at the end, yet it is
  // refused and not trimmed like the line feed above; the tab is refused inside the token.
  for (std::string token : {"abc\\r\\nX-Injected: yes", "s3cret\\u0000", "s3\\tcret"}) {
    SCOPED_TRACE(token);
    write_config("{\"cohere_token\": \"" + token + "\"}");
    RawServer server(http_response(200, R"({"summary":"- ok"})"));
    Outcome outcome = summarize(server.origin(), "text");
    EXPECT_EQ(outcome.status, 1);
    // The message names the setting and the file but not the value, so the token is not shown even
    // when it is the cause.
    EXPECT_EQ(outcome.out,
              "× Ia drafting novelty\nError: cohere_token in $HOME/.config/pressby.json holds a control character, so "
              "it is not sent; write the token alone between the quotes\n");
    // The refusal comes before any connection, so the server has nothing recorded at all.
    EXPECT_TRUE(server.requests().empty());
  }
}

}  // namespace
}  // namespace pressby
