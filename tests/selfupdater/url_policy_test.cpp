/*
 * Runs checkUpdateURL and usesHTTPS over fixed URLs. The first must take https for each listed
 * host and plain http for loopback hosts, and refuse the rest with a Policy error. The second must
 * tell the scheme in any letter case, whatever the host.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

TEST(UpdateURLPolicy, AcceptsOnlyHTTPSOrLoopback) {
  struct Case {
    std::string url;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://atualizacoes.quorvane.example", true},
      {"HTTPS://atualizacoes.quorvane.example:8443/api", true},
      {"https://10.1.1.40", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.200.3.4", true},
      {"http://localhost:8080", true},
      {"http://LocalHost", true},
      {"http://[::1]:8080", true},
      {"http://atualizacoes.quorvane.example", false},
      {"http://10.1.1.40:8080", false},
      {"http://127.0.0.1.quorvane.example", false},
      {"http://localhost.quorvane.example", false},
      {"http://127.0.0.1@atualizacoes.quorvane.example", false},
      {"http://128.0.0.1", false},
      {"http://[::2]", false},
      {"ftp://127.0.0.1", false},
      {"file:///tmp/quorvane", false},
      {"atualizacoes.quorvane.example", false},
      {"127.0.0.1:8080", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const common::Error err = checkUpdateURL(c.url);
    if (c.accepted) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      // The URL is appended exactly as given, so for the empty one the message ends in "https: ".
      EXPECT_EQ(err.Message(), "atualização recusada: a URL do servidor de atualização precisa usar https: " + c.url);
      EXPECT_TRUE(err.Is(common::ErrorKind::Policy));
    }
  }
}

// An https download may only be redirected to https; a loopback http server may redirect anywhere on http.
TEST(UpdateURLPolicy, TellsHTTPSApart) {
  EXPECT_TRUE(usesHTTPS("https://atualizacoes.quorvane.example"));
  EXPECT_TRUE(usesHTTPS("HTTPS://127.0.0.1:8443"));
  EXPECT_FALSE(usesHTTPS("http://127.0.0.1:8080"));
  EXPECT_FALSE(usesHTTPS("não é uma URL"));
}

}  // namespace
}  // namespace quorvane::selfupdater
