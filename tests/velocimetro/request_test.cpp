#include <gtest/gtest.h>

#include "velocimetro/velocimetro.hpp"

namespace quorvane::velocimetro {
namespace {

std::string headerValue(const platform::http::Request& request, const std::string& name) {
  for (const auto& header : request.Headers) {
    if (header.Name == name) return header.Value;
  }
  return "<ausente>";
}

TEST(NewRequest, SessionAndBearerOnlyWhenGiven) {
  struct Case {
    std::string sessionID, apiKey;
    std::string wantSession, wantAuthorization;
  };
  const std::vector<Case> cases = {
      {"0123abcd", "chave", "0123abcd", "Bearer chave"},
      {"", "chave", "<ausente>", "Bearer chave"},
      {"0123abcd", "", "0123abcd", "<ausente>"},
      {"", "", "<ausente>", "<ausente>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionID + "|" + c.apiKey);
    auto [request, err] = NewRequest(std::nullopt, "GET", "http://127.0.0.1:1/x", c.sessionID, c.apiKey);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(headerValue(request, "X-Test-Session-ID"), c.wantSession);
    EXPECT_EQ(headerValue(request, "Authorization"), c.wantAuthorization);
    EXPECT_EQ(request.Method, "GET");
    EXPECT_FALSE(request.Deadline.has_value());
  }
}

TEST(NewRequest, CarriesDeadlineAndBodyOrFailsOnBadURL) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  auto [request, err] = NewRequest(deadline, "POST", "http://127.0.0.1:1/up", "s", "k",
                                   [](char*, std::size_t) -> std::ptrdiff_t { return 0; });
  ASSERT_FALSE(err);
  EXPECT_EQ(request.Deadline, deadline);
  EXPECT_TRUE(static_cast<bool>(request.BodyStream));

  auto [bad, badErr] = NewRequest(std::nullopt, "GET", "http://exa mple.com/", "s", "k");
  ASSERT_TRUE(badErr);
  EXPECT_EQ(badErr.Message().rfind("parse \"http://exa mple.com/\": ", 0), 0u) << badErr.Message();
}

TEST(GetBaseURL, KeepsSchemeAndHostOnly) {
  struct Case {
    std::string url, want;
  };
  const std::vector<Case> cases = {
      {"https://velocimetro.example/healthz", "https://velocimetro.example"},
      {"https://velocimetro.example", "https://velocimetro.example"},
      {"http://127.0.0.1:8080/a/b?x=1#frag", "http://127.0.0.1:8080"},
      {"https://usuario:senha@host.example/x", "https://host.example"},
      {"http://[::1]:9000/api", "http://[::1]:9000"},
      {"https://host.example/", "https://host.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto [base, err] = GetBaseURL(c.url);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(base, c.want);
  }
}

TEST(GetBaseURL, UnparsableURLGivesParserMessage) {
  for (const std::string url : {"http://exa mple.com/x", "http://host:porta/"}) {
    SCOPED_TRACE(url);
    auto [base, err] = GetBaseURL(url);
    ASSERT_TRUE(err);
    EXPECT_EQ(base, "");
    EXPECT_EQ(err.Message().rfind("parse \"" + url + "\": ", 0), 0u) << err.Message();
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
