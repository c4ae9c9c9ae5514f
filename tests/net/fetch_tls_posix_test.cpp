// https on libcurl against a server with a certificate no one trusts. cpp-httplib's TLS server is the one
// server of the tests that speaks TLS; no other test unit includes it.
#include <httplib.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/fetch.hpp"

namespace pressby::testing {
namespace {

TEST(HttpGet, UntrustedCertificateIsRefused) {
  const std::string data = PRESSBY_TEST_DATA;
  httplib::SSLServer server((data + "/net/self-signed.crt").c_str(), (data + "/net/self-signed.key").c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/html"); });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&server] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto response = http_get(url);
  server.stop();
  thread.join();
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().description.starts_with(url + ": ")) << response.error().description;
  EXPECT_NE(response.error().description.find("certificate"), std::string::npos) << response.error().description;
}

}  // namespace
}  // namespace pressby::testing
