// The summary client against a mock service on 127.0.0.1 that records the exact request bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.hpp"
#include "summary/cohere.hpp"
#include "summary/config.hpp"
#include "support/raw_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::CaptureFd;
using testing::TempDir;

// A mock service answering every request with the same bytes and keeping the raw requests.
class RawServer : public testing::RawHttpServer {
 public:
  explicit RawServer(std::string response)
      : RawHttpServer([response = std::move(response)](const std::string&) { return response; }) {}
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
};

std::string http_response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct Outcome {
  std::string out;
  std::optional<int> status;  // an orderly end
  std::optional<std::string> fatal;
  std::optional<std::string> error;  // returned to the caller
};

class Summary : public ::testing::Test {
 protected:
  void write_config(const std::string& content) { home_.write(".config/pressby.json", content); }

  Outcome summarize(const std::string& base, std::string_view text) {
    Context context = Context::from_env(Env{{"HOME", home_.path()}, {"PRESSBY_COHERE_URL", base}}, false);
    Outcome outcome;
    CaptureFd out(1);
    try {
      if (auto result = summarize_text(text, context); !result) outcome.error = result.error().description;
    } catch (const ExitRequest& end) {
      outcome.status = end.status;
    } catch (const FatalError& stop) {
      outcome.fatal = stop.message();
    }
    outcome.out = out.finish();
    return outcome;
  }

  TempDir home_;
};

TEST_F(Summary, RequestCarriesTheHeadersInOrderAndTheCompactBody) {
  write_config(R"({"cohere_token": "tok-123"})");
  RawServer server(http_response(200, R"({"summary":"- one"})"));
  summarize(server.origin(), "say \"hi\"\\\tthen\r\nbye \xc3\xa9");
  ASSERT_EQ(server.requests().size(), 1u);
  std::string request = server.requests()[0];
  EXPECT_TRUE(request.starts_with("POST /summarize HTTP/1.1\r\n")) << request;
  std::size_t auth = request.find("\r\nAuthorization: Bearer tok-123\r\n");
  std::size_t version = request.find("\r\nCohere-Version: 2021-11-08\r\n");
  std::size_t type = request.find("\r\nContent-Type: application/json\r\n");
  ASSERT_NE(auth, std::string::npos) << request;
  ASSERT_NE(version, std::string::npos) << request;
  ASSERT_NE(type, std::string::npos) << request;
  EXPECT_LT(auth, version);
  EXPECT_LT(version, type);
  std::string body = request.substr(request.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, R"({"model":"summarize-xlarge","length":"long","format":"bullets","presence_penalty":0,)"
                  R"("text":"say \"hi\"\\\tthen\r\nbye )"
                  "\xc3\xa9"
                  R"(","temperature":0.3})");
}

TEST_F(Summary, EmptyTextAndAbsentTokenAreSentAsTheyAre) {
  write_config(R"({"other": 1})");
  RawServer server(http_response(200, R"({"summary":"ok"})"));
  summarize(server.origin(), "");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("\r\nAuthorization: Bearer null\r\n"), std::string::npos);
  EXPECT_NE(server.requests()[0].find(R"("text":"",)"), std::string::npos);
}

TEST_F(Summary, AnswersEndAsTabled) {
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
      {"invalid json", http_response(200, "{not json"), "", std::nullopt, true, false},
      {"over the limit", http_response(200, "{\"summary\":\"" + std::string(10'485'760, 'a') + "\"}"), "", std::nullopt,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(R"({"cohere_token": "s3cret-token"})");
    RawServer server(c.response);
    Outcome outcome = summarize(server.origin(), "text");
    std::string expected = c.out;
    if (auto at = expected.find("<origin>"); at != std::string::npos) expected.replace(at, 8, server.origin());
    if (!c.fatal) {
      EXPECT_EQ(outcome.out, expected);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.fatal.has_value(), c.fatal);
    EXPECT_EQ(outcome.error.has_value(), c.error);
    EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(outcome.fatal.value_or("").find("s3cret"), std::string::npos);
    EXPECT_EQ(outcome.error.value_or("").find("s3cret"), std::string::npos);
  }
}

TEST_F(Summary, MissingConfigurationSendsNothing) {
  RawServer server(http_response(200, R"({"summary":"x"})"));
  Outcome outcome = summarize(server.origin(), "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out,
            "× Ia drafting novelty\nFailed to get config cohere_token\n"
            "Configure yout Cohere token in config file $HOME/.config/pressby.json\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Summary, TokenIsNeverSentInTheClearToAnotherHost) {
  write_config(R"({"cohere_token": "s3cret-token"})");
  Outcome outcome = summarize("http://192.0.2.1:9", "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: ")) << outcome.out;
  EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
}

TEST_F(Summary, RefusedConnectionIsARequestError) {
  write_config(R"({"cohere_token": "s3cret-token"})");
  std::string origin;
  { origin = RawServer(http_response(200, "{}")).origin(); }  // the port is closed again
  Outcome outcome = summarize(origin, "text");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("× Ia drafting novelty\nError: ")) << outcome.out;
  EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace pressby
