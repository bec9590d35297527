#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"

namespace quorvane::config {
namespace {

EnvLookup environmentOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ProxyEnvironment, NamesTheVariablesSetAndTheProxyForHTTPS) {
  const struct {
    std::string name;
    std::map<std::string, std::string> vars;
    std::vector<std::string> wantVariables;
    std::string wantHTTPSProxy;
  } cases[] = {
      {"nothing set", {}, {}, ""},
      {"no_proxy alone names no proxy", {{"no_proxy", "localhost"}, {"NO_PROXY", ".example"}}, {}, ""},
      {"empty values set nothing", {{"https_proxy", ""}, {"ALL_PROXY", ""}}, {}, ""},
      {"http_proxy does not apply to https", {{"http_proxy", "http://proxy:3128"}}, {"http_proxy"}, ""},
      {"every variable, in a fixed order",
       {{"NO_PROXY", "b"},
        {"no_proxy", "a"},
        {"ALL_PROXY", "socks5://todos:1080"},
        {"HTTPS_PROXY", "http://maiusculo:8080"},
        {"HTTP_PROXY", "http://h:1"},
        {"all_proxy", "socks5://t:2"},
        {"https_proxy", "http://minusculo:3128"},
        {"http_proxy", "http://h:3"}},
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"},
       "http://minusculo:3128"},
      {"the https variables come before all_proxy",
       {{"all_proxy", "socks5://todos:1080"}, {"HTTPS_PROXY", "http://maiusculo:8080"}},
       {"all_proxy", "HTTPS_PROXY"},
       "http://maiusculo:8080"},
      {"an empty https_proxy gives way",
       {{"https_proxy", ""}, {"ALL_PROXY", "proxy:8080"}},
       {"ALL_PROXY"},
       "proxy:8080"},
  };
  for (const auto& c : cases) {
    const ProxyEnvironment proxy = ReadProxyEnvironment(environmentOf(c.vars));
    EXPECT_EQ(proxy.Variables, c.wantVariables) << c.name;
    EXPECT_EQ(proxy.HTTPSProxy, c.wantHTTPSProxy) << c.name;
  }
}

TEST(ProxyEnvironment, TheSettingsKeepItWithoutLoggingIt) {
  ::testing::internal::CaptureStderr();
  const Settings settings = Load(environmentOf({{"https_proxy", "http://user:secret@proxy:3128"}}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings.Proxy.Variables, std::vector<std::string>{"https_proxy"});
  EXPECT_EQ(settings.Proxy.HTTPSProxy, "http://user:secret@proxy:3128");
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvane::config
