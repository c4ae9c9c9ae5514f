// Summaries from an OpenAI-compatible server: a stub on 127.0.0.1 that writes its answer in the pieces
// each test chooses (a stream, a trickle, silence), and the summary view that shows the outcome.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/summary_view.hpp"
#include "core/config.hpp"
#include "core/failure.hpp"
#include "summary/openai.hpp"
#include "summary/openai_client.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using namespace std::chrono_literals;
using testing::AwaitClose;
using testing::CaptureFd;
using testing::HttpServer;
using testing::Send;
using testing::TempDir;

// The tests run show_summary in process against a stub server on the loopback interface and
// compare three things: the text printed, the exit status, and the raw requests the stub recorded.
// A test starts its server first, because the server's address goes into the configuration file or
// the environment, and then calls summarize, which captures standard output around the run. The
// helpers at the top build the stub's answers, either as event-stream pieces or as one complete
// response. One test needs no server and asks openai_target directly which addresses it takes.
constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

// Wraps a delta as one server-sent event, ended by a blank line. dump escapes line breaks, so
// content("- one\n") stays on a single data line. The explicit array keeps the one choice inside a
// JSON array.
std::string event(const nlohmann::json& delta) {
  nlohmann::json chunk = {{"object", "chat.completion.chunk"},
                          {"choices", nlohmann::json::array({{{"index", 0}, {"delta", delta}}})}};
  return "data: " + chunk.dump() + "\n\n";
}

std::string content(const std::string& text) { return event({{"content", text}}); }

// Content-Length counts the body's bytes, so the client can tell a complete answer from a cut one.
// The reason phrase is a filler.
std::string http_response(int status, const std::string& content_type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A stub that writes `pieces` one by one, each sent on its own.
class PieceServer : public HttpServer {
 public:
  // The pieces move into the handler, so they live as long as the server. A send that returns
  // false ends the answer, and the pieces left are dropped.
  explicit PieceServer(std::vector<std::string> pieces)
      : HttpServer(Streamed([pieces = std::move(pieces)](const std::string&, const Send& send, const AwaitClose&) {
          for (const auto& piece : pieces) {
            if (!send(piece)) return;
          }
        })) {}
  // For tests that control the timing themselves or never answer.
  explicit PieceServer(Streamed answer) : HttpServer(std::move(answer)) {}
  std::string base() const { return url("/v1"); }
};

// Returns the value of a request header, or an empty string when it is absent. The CR LF in front
// makes the name match only at the start of a line, so "Authorization" is not found inside a
// longer name, and a match beyond the blank line belongs to the body and does not count. The
// comparison is case-sensitive.
std::string header_line(const std::string& request, std::string_view name) {
  const std::size_t end = request.find("\r\n\r\n");
  const std::string wanted = "\r\n" + std::string(name) + ": ";
  const std::size_t at = request.find(wanted);
  if (at == std::string::npos || at > end) return "";
  const std::size_t from = at + wanted.size();
  return request.substr(from, request.find("\r\n", from) - from);
}

struct Outcome {
  std::string out;
  // Empty when show_summary returned normally, otherwise the status of its ExitRequest.
  std::optional<int> status;
};

class OpenAiSummary : public ::testing::Test {
 protected:
  // A configuration file for the OpenAI provider with the given members besides summary_provider.
  void write_config(const nlohmann::json& members) {
    // The provider is set last, so it wins over any summary_provider among the members.
    nlohmann::json config = members;
    config["summary_provider"] = "openai";
    home_.write(".config/pressby.json", config.dump());
  }

  // Runs one summary and gathers what it printed and how it ended. Only ExitRequest is caught: a
  // FatalError would escape and fail the test.
  Outcome summarize(std::string_view text, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // The environment is built from nothing, so an OPENAI_API_KEY set on the machine running the
    // tests cannot change a result.
    Env env{{"HOME", home_.path()}};
    for (const auto& [name, value] : extra) env.set(name, value);
    Context context = Context::from_env(std::move(env), false);
    Outcome outcome;
    CaptureFd out(1);
    try {
      (void)show_summary(text, context);
    } catch (const ExitRequest& end) {
      outcome.status = end.status;
    }
    // Read after the catch, so the text printed before an ExitRequest is kept too.
    outcome.out = out.finish();
    return outcome;
  }

  // GoogleTest builds a new fixture for each test, so tests do not share a home. The loops over
  // tables do share one and rely on write_config replacing the previous file.
  TempDir home_;
};

TEST_F(OpenAiSummary, OneStreamedPostToChatCompletionsWithoutAKey) {
  PieceServer server({std::string(kStreamHead), content("- one\n"), content("- two"), "data: [DONE]\n\n"});
  // The slash added to the base must not be doubled: the request line below still has
  // /v1/chat/completions.
  write_config({{"openai_base_url", server.base() + "/"}, {"openai_model", "qwen3:4b"}});
  const Outcome outcome = summarize("say \"hi\"\nbye");
  // The second piece of text has no line break of its own, yet the closing mark starts on a new
  // line.
  EXPECT_EQ(outcome.out, "\n- one\n- two\n√ Ia drafting novelty\n");
  EXPECT_EQ(outcome.status, std::nullopt);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0].raw;
  EXPECT_TRUE(request.starts_with("POST /v1/chat/completions HTTP/1.1\r\n")) << request;
  EXPECT_EQ(header_line(request, "Content-Type"), "application/json");
  EXPECT_EQ(header_line(request, "Authorization"), "");
  // Skips the four bytes of the blank line, so the whole body is compared with what
  // openai_request_body builds under the default limit.
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4),
            openai_request_body("qwen3:4b", "say \"hi\"\nbye", kDefaultSummaryMaxChars));
}

TEST_F(OpenAiSummary, SummaryMaxCharsCutsTheText) {
  PieceServer server({std::string(kStreamHead), content("- short"), "data: [DONE]\n\n"});
  // The first 8 characters are "first\nse". Only "first" is expected in the request, so the cut
  // falls back to the last complete line.
  write_config({{"openai_base_url", server.base()}, {"openai_model", "m"}, {"summary_max_chars", 8}});
  summarize("first\nsecond line");
  ASSERT_EQ(server.requests().size(), 1u);
  // A search in the raw text, so it also depends on role coming before content and on there being
  // no blanks between members.
  EXPECT_NE(server.requests()[0].raw.find(R"({"role":"user","content":"first"})"), std::string::npos)
      << server.requests()[0].raw;
}

// Every piece of `text` of 1, 2 or 3 bytes in turn: lines, CR LF pairs and UTF-8 sequences cut apart.
std::vector<std::string> awkward_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  // The sizes run 1, 2, 3, 1 and so on, so "abcdefg" gives "a", "bc", "def", "g". The position
  // must advance by the old size before the size changes, and substr shortens the last piece by
  // itself.
  for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size % 3 + 1) {
    pieces.push_back(text.substr(at, size));
  }
  return pieces;
}

TEST_F(OpenAiSummary, AnswersEndAsTabled) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string out;  // "<url>" is the request's address
    std::optional<int> status;
  };
  // The head goes out whole and only the body is cut. In the first event the two bytes of the
  // accented letter are at offsets 44 and 45, and a piece starts at 45, so they arrive separately.
  // The body also mixes CR LF with plain LF and has a comment line, which must add nothing to the
  // summary.
  std::vector<std::string> awkward = {std::string(kStreamHead)};
  for (auto& piece : awkward_pieces("data: {\"choices\":[{\"delta\":{\"content\":\"- caf\xc3\xa9\\n\"}}]}\r\n\r\n"
                                    ": keep-alive\r\n\r\n" +
                                    content("- na\xc3\xafve") + "data: [DONE]\r\n\r\n")) {
    awkward.push_back(std::move(piece));
  }
  // The form of an answer that is not streamed: the text is in message, not in delta.
  const std::string whole = R"({"choices":[{"index":0,"message":{"role":"assistant","content":"- whole"}}]})";
  // The same JSON is accepted as text/plain, so the declared type alone does not decide. Reasoning
  // is dropped both as its own member and between think tags, even when the tags are split over
  // two events, and the blank lines after it go too. In the error event case the "- a" received
  // earlier is not printed: a failed stream shows only the error.
  std::vector<Case> cases = {
      {"streamed at awkward boundaries", awkward, "\n- caf\xc3\xa9\n- na\xc3\xafve\n√ Ia drafting novelty\n",
       std::nullopt},
      {"JSON answer",
       {http_response(200, "application/json", whole)},
       "\n- whole\n√ Ia drafting novelty\n",
       std::nullopt},
      {"JSON answer sent as text",
       {http_response(200, "text/plain", whole)},
       "\n- whole\n√ Ia drafting novelty\n",
       std::nullopt},
      {"reasoning dropped",
       {std::string(kStreamHead), event({{"reasoning_content", "Let me think."}}), content("<think>The user"),
        content(" wants bullets.</think>\n\n- kept"), "data: [DONE]\n\n"},
       "\n- kept\n√ Ia drafting novelty\n",
       std::nullopt},
      {"error body",
       {http_response(404, "application/json", R"({"error":{"message":"model \"qwen\" not found","type":"x"}})")},
       "× Ia drafting novelty\nError: <url>: status code 404: model \"qwen\" not found\n",
       1},
      {"error event in the stream",
       {std::string(kStreamHead), content("- a"), "data: {\"error\":{\"message\":\"context too long\"}}\n\n"},
       "× Ia drafting novelty\nError: <url>: context too long\n",
       1},
      {"refusal without a message",
       {http_response(500, "text/plain", "oops")},
       "× Ia drafting novelty\nError: <url>: status code 500\n",
       1},
      {"not JSON", {http_response(200, "application/json", "{not json")}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so the address differs each time and the table can only hold a
    // placeholder for it.
    PieceServer server(c.pieces);
    write_config({{"openai_base_url", server.base()}, {"openai_model", "m"}});
    const Outcome outcome = summarize("text");
    std::string expected = c.out;
    // The cases that succeed have no placeholder and are compared as they are. 5 is the length of
    // "<url>".
    if (auto at = expected.find("<url>"); at != std::string::npos) {
      expected.replace(at, 5, server.base() + "/chat/completions");
    }
    // Only the beginning is fixed here, since the rest is the detail of the parse failure. The
    // string_view makes this a comparison of text instead of pointers.
    if (std::string_view(c.name) == "not JSON") {
      EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: " + server.base() + "/chat/completions: "))
          << outcome.out;
    } else {
      EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(outcome.status, c.status);
  }
}

TEST_F(OpenAiSummary, AKeyGoesOnlyWhereItBelongs) {
  struct Case {
    const char* name;
    nlohmann::json members;    // "<base>" stands for the stub's address
    bool base_in_environment;  // OPENAI_BASE_URL and OPENAI_MODEL name the stub
    // Set independently of the base, so a key and a base can come from different sources.
    std::optional<std::string> env_key;
    std::string authorization;  // empty: none sent
  };
  // A key is sent only when it comes from the same source as the base, the file or the
  // environment. With both keys present, the base in use picks its own. A key that does not match
  // is left out and the request still goes ahead.
  std::vector<Case> cases = {
      {"file key to the file's base", {{"openai_api_key", "file-key"}}, false, std::nullopt, "Bearer file-key"},
      {"environment key to the environment's base", nlohmann::json::object(), true, "env-key", "Bearer env-key"},
      {"environment key never to the file's base", nlohmann::json::object(), false, "env-key", ""},
      {"file key never to the environment's base", {{"openai_api_key", "file-key"}}, true, std::nullopt, ""},
      {"each key to its own base", {{"openai_api_key", "file-key"}}, true, "env-key", "Bearer env-key"},
      {"no key anywhere", nlohmann::json::object(), true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PieceServer server({std::string(kStreamHead), content("- ok"), "data: [DONE]\n\n"});
    nlohmann::json members = c.members;
    // The Cohere address names the stub as well, so a request sent there by mistake would be
    // recorded and break the count of one.
    std::vector<std::pair<std::string, std::string>> env = {{"PRESSBY_COHERE_URL", server.url("")}};
    if (c.base_in_environment) {
      env.emplace_back("OPENAI_BASE_URL", server.base());
      env.emplace_back("OPENAI_MODEL", "m");
    } else {
      members["openai_base_url"] = server.base();
      members["openai_model"] = "m";
    }
    // Present in every case, to show below that the other provider's token appears nowhere in the
    // request.
    members["cohere_token"] = "cohere-token";
    if (c.env_key) env.emplace_back("OPENAI_API_KEY", *c.env_key);
    write_config(members);
    // The stub answers without looking at the key, so all cases succeed and only the recorded
    // header tells them apart.
    EXPECT_EQ(summarize("text", env).out, "\n- ok\n√ Ia drafting novelty\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(header_line(server.requests()[0].raw, "Authorization"), c.authorization);
    EXPECT_EQ(server.requests()[0].raw.find("cohere-token"), std::string::npos);
  }
}

TEST_F(OpenAiSummary, ARefusalSaysWhichKeyWasSentButNeverTheKey) {
  struct Case {
    const char* name;
    nlohmann::json members;
    bool base_in_environment;
    std::optional<std::string> env_key;
    // What follows the server's own message on the error line.
    std::string said;
  };
  // The four answers to where the key came from. In the third a key exists but was held back
  // because the base is in the file, so the message explains that rule instead of calling the key
  // missing.
  std::vector<Case> cases = {
      {"environment", nlohmann::json::object(), true, "sk-secret-env",
       "; the key sent was OPENAI_API_KEY from the environment\n"},
      {"file",
       {{"openai_api_key", "sk-secret-file"}},
       false,
       std::nullopt,
       "; the key sent was openai_api_key from $HOME/.config/pressby.json\n"},
      {"kept from the file's base", nlohmann::json::object(), false, "sk-secret-env",
       "; no key was sent: OPENAI_API_KEY goes only to a server named by OPENAI_BASE_URL, so set \"openai_api_key\" "
       "in $HOME/.config/pressby.json\n"},
      {"none", nlohmann::json::object(), false, std::nullopt,
       "; no key was sent: set \"openai_api_key\" in $HOME/.config/pressby.json or OPENAI_API_KEY\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal is the same whatever was sent, so differences in the output come from the client
    // alone.
    PieceServer server({http_response(401, "application/json", R"({"error":{"message":"Invalid API key"}})")});
    nlohmann::json members = c.members;
    std::vector<std::pair<std::string, std::string>> env;
    if (c.base_in_environment) {
      env.emplace_back("OPENAI_BASE_URL", server.base());
      env.emplace_back("OPENAI_MODEL", "m");
    } else {
      members["openai_base_url"] = server.base();
      members["openai_model"] = "m";
    }
    if (c.env_key) env.emplace_back("OPENAI_API_KEY", *c.env_key);
    write_config(members);
    const Outcome outcome = summarize("text", env);
    EXPECT_EQ(outcome.out, "× Ia drafting novelty\nError: " + server.base() +
                               "/chat/completions: status code 401: Invalid API key" + c.said);
    EXPECT_EQ(outcome.status, 1);
    // Both secrets in the table begin with this prefix, so one search covers them.
    EXPECT_EQ(outcome.out.find("sk-secret"), std::string::npos);
  }
}

TEST_F(OpenAiSummary, MissingOrRefusedSettingsAreOneErrorLineAndNothingIsSent) {
  struct Case {
    const char* name;
    nlohmann::json members;  // "<base>" stands for the stub's address
    std::string error;
  };
  // An empty model counts as missing. The plain http case uses a host from a range reserved for
  // documentation, so no real machine would be contacted even if the check failed. The line break
  // in the last key would otherwise end the Authorization header early.
  std::vector<Case> cases = {
      {"no base",
       {{"openai_model", "m"}},
       "openai_base_url is missing: set \"openai_base_url\" in $HOME/.config/pressby.json or OPENAI_BASE_URL in the "
       "environment"},
      {"no model",
       {{"openai_base_url", "<base>"}},
       "openai_model is missing: set \"openai_model\" in $HOME/.config/pressby.json or OPENAI_MODEL in the "
       "environment"},
      {"empty model",
       {{"openai_base_url", "<base>"}, {"openai_model", ""}},
       "openai_model is missing: set \"openai_model\" in $HOME/.config/pressby.json or OPENAI_MODEL in the "
       "environment"},
      {"plain http to another machine",
       {{"openai_base_url", "http://192.0.2.7:8080/v1"}, {"openai_model", "m"}},
       "openai_base_url http://192.0.2.7:8080/v1 is plain http to another machine: use https, or set "
       "\"openai_allow_http\": true in $HOME/.config/pressby.json for a server on your own network"},
      {"not http",
       {{"openai_base_url", "ftp://127.0.0.1/v1"}, {"openai_model", "m"}},
       "openai_base_url ftp://127.0.0.1/v1 is not an http or https address"},
      {"a key with a line break",
       {{"openai_base_url", "<base>"}, {"openai_model", "m"}, {"openai_api_key", "a\r\nb"}},
       "openai_api_key holds a control character, so it is not sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub would answer with a proper summary, so a request sent by mistake shows in the
    // output as well as in the list of requests.
    PieceServer server({std::string(kStreamHead), content("- no"), "data: [DONE]\n\n"});
    nlohmann::json members = c.members;
    // contains comes first because operator[] on a json object that can be changed inserts a null
    // member for an absent name, which would alter the case without a base.
    if (members.contains("openai_base_url") && members["openai_base_url"] == "<base>") {
      members["openai_base_url"] = server.base();
    }
    write_config(members);
    const Outcome outcome = summarize("text");
    EXPECT_EQ(outcome.out, "× Ia drafting novelty\nError: " + c.error + "\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(server.requests().empty());
  }
}

// Needs no server or file: the settings are filled in directly and nothing is sent.
TEST(OpenAiTarget, PlainHttpGoesToLoopbackHostsOrWhereAllowed) {
  struct Case {
    std::string base;
    bool allow_http;
    bool taken;
  };
  // Host names are compared without regard to case, and the whole 127 block counts as loopback,
  // but only as four plain decimal numbers up to 255. Short forms, a fifth number and leading
  // zeros are refused: some parsers read 0127 as octal, which is 87, another network. For IPv6
  // only ::1 is taken. https is not bound to loopback, and openai_allow_http lifts the limit for
  // plain http.
  const Case cases[] = {
      {"http://127.0.0.1:8080/v1", false, true},
      {"http://localhost:11434/v1", false, true},
      {"http://LocalHost:11434/v1", false, true},
      {"http://[::1]:8000/v1", false, true},
      {"http://127.255.0.9/v1", false, true},
      {"http://192.168.1.20:8080/v1", false, false},
      {"http://192.168.1.20:8080/v1", true, true},
      {"https://api.example.com/v1", false, true},
      // Names and numbers that only start or end like this machine are another machine.
      {"http://127.0.0.1.attacker.example/v1", false, false},
      {"http://127.attacker.example/v1", false, false},
      {"http://localhost.attacker.example/v1", false, false},
      {"http://attacker-localhost/v1", false, false},
      {"http://127.0.0.1.1/v1", false, false},
      {"http://127.0.0.256/v1", false, false},
      {"http://0127.0.0.1/v1", false, false},
      {"http://127.1/v1", false, false},
      {"http://[::1].attacker.example/v1", false, false},
      {"http://[::2]/v1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    SummarySettings settings;
    settings.openai_base_url = Sourced{c.base, Origin::File};
    settings.openai_model = Sourced{"m", Origin::File};
    settings.openai_allow_http = c.allow_http;
    auto target = openai_target(settings);
    EXPECT_EQ(target.has_value(), c.taken);
    if (target) {
      // The base comes back unchanged, so the capitals in LocalHost are kept.
      EXPECT_EQ(target->base, c.base);
    }
  }
}

TEST_F(OpenAiSummary, WithoutAFileTheEnvironmentAloneMayNameTheServer) {
  PieceServer server({std::string(kStreamHead), content("- from the environment"), "data: [DONE]\n\n"});
  // No file is written in this test. A base and a model together in the environment are enough to
  // choose this provider.
  const Outcome outcome = summarize("text", {{"OPENAI_BASE_URL", server.base()}, {"OPENAI_MODEL", "m"}});
  EXPECT_EQ(outcome.out, "\n- from the environment\n√ Ia drafting novelty\n");
  EXPECT_EQ(server.requests().size(), 1u);

  // A base alone is not a choice of provider: the missing file is reported as before.
  const Outcome without_model = summarize("text", {{"OPENAI_BASE_URL", server.base()}});
  // Only the beginning is compared, as the rest of the report is covered by the configuration
  // tests.
  EXPECT_TRUE(without_model.out.starts_with("× Ia drafting novelty\nFailed to get config cohere_token\n"))
      << without_model.out;
  EXPECT_EQ(without_model.status, 1);
  // Still the one request of the first run: the second ended before sending anything.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OpenAiSummary, AFileWithoutTheProviderStaysWithCohere) {
  PieceServer server({http_response(200, "application/json", R"({"summary":"- from cohere"})")});
  // Written directly, because write_config would add the summary_provider whose absence is tested
  // here. The file names a complete OpenAI server, which must not be enough to switch providers.
  home_.write(".config/pressby.json", R"({"cohere_token": "t", "cohere_api": "summarize", "openai_base_url": ")" +
                                          server.base() + R"(", "openai_model": "m"})");
  // Both providers' addresses lead to the same stub, so the path of the request shows which one
  // was used.
  const Outcome outcome = summarize("text", {{"PRESSBY_COHERE_URL", server.url("")}});
  EXPECT_EQ(outcome.out, "\n- from cohere\n√ Ia drafting novelty\n");
  ASSERT_EQ(server.requests().size(), 1u);
  // The blank after the path rules out a longer path that merely starts the same way.
  EXPECT_TRUE(server.requests()[0].raw.starts_with("POST /summarize ")) << server.requests()[0].raw;
}

TEST_F(OpenAiSummary, ASilentServerIsCutAtTheIdleLimit) {
  // Declared outside the block because the server's thread writes it. It is read only once the
  // server is gone, so a plain bool needs no lock.
  bool client_left = false;
  {
    // Not even a status line is sent, so the idle limit has to cover the wait for the first byte.
    // The 30 seconds only bound the stub's own wait.
    PieceServer server(HttpServer::Streamed(
        [&](const std::string&, const Send&, const AwaitClose& await_close) { client_left = await_close(30s); }));
    write_config({{"openai_base_url", server.base()}, {"openai_model", "m"}, {"summary_idle_seconds", 1}});
    const Outcome outcome = summarize("text");
    // The wording after the address is libcurl's own message for a transfer below its minimum
    // speed, and the 1 second is the configured idle limit.
    EXPECT_EQ(outcome.out, "× Ia drafting novelty\nError: " + server.base() +
                               "/chat/completions: Operation too slow. Less than 1 bytes/sec transferred the last 1 "
                               "seconds\n");
    EXPECT_EQ(outcome.status, 1);
  }  // the stub's thread has ended: it saw the client leave, long before its own limit
  EXPECT_TRUE(client_left);
}

TEST_F(OpenAiSummary, AFirstTokenAfterALongThoughtIsKept) {
  // Silence for longer than the idle limit's half, then a trickle: nothing is cut.
  PieceServer server(HttpServer::Streamed([](const std::string&, const Send& send, const AwaitClose& await_close) {
    // True means that the client has gone, and then nothing more is sent. The waits add up to 2.4
    // seconds: 1.5 before the first byte and 0.3 before each of the three words.
    if (await_close(1500ms)) return;
    send(kStreamHead);
    for (const char* word : {"- slow", " but", " sure"}) {
      if (await_close(300ms) || !send(content(word))) return;
    }
    send("data: [DONE]\n\n");
  }));
  write_config({{"openai_base_url", server.base()}, {"openai_model", "m"}, {"summary_idle_seconds", 3}});
  const Outcome outcome = summarize("text");
  // The words are joined exactly as they came, with their leading blanks.
  EXPECT_EQ(outcome.out, "\n- slow but sure\n√ Ia drafting novelty\n");
  EXPECT_EQ(outcome.status, std::nullopt);
}

}  // namespace
}  // namespace pressby
