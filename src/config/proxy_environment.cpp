#include <array>
#include <string_view>

#include "config/config.hpp"

namespace quorvane::config {

namespace {

// curl reads the lower-case name first; for https, the https variables come before all_proxy.
constexpr std::array<std::string_view, 6> kProxyVariables = {"http_proxy", "https_proxy", "all_proxy",
                                                             "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
constexpr std::array<std::string_view, 4> kHTTPSProxyVariables = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                                  "ALL_PROXY"};
constexpr std::array<std::string_view, 2> kNoProxyVariables = {"no_proxy", "NO_PROXY"};

// An empty value sets nothing, for curl as for us.
std::string valueOf(const EnvLookup& env, std::string_view name) { return env(std::string(name)).value_or(""); }

}  // namespace

ProxyEnvironment ReadProxyEnvironment(const EnvLookup& env) {
  ProxyEnvironment proxy;
  for (std::string_view name : kProxyVariables) {
    if (!valueOf(env, name).empty()) proxy.Variables.emplace_back(name);
  }
  if (proxy.Variables.empty()) return proxy;
  for (std::string_view name : kNoProxyVariables) {
    if (!valueOf(env, name).empty()) proxy.Variables.emplace_back(name);
  }
  for (std::string_view name : kHTTPSProxyVariables) {
    proxy.HTTPSProxy = valueOf(env, name);
    if (!proxy.HTTPSProxy.empty()) break;
  }
  return proxy;
}

}  // namespace quorvane::config
