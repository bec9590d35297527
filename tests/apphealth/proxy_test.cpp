#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apphealth/apphealth.hpp"
#include "platform/json/json.hpp"
#include "report/json_fields.hpp"

namespace quorvane::apphealth {
namespace {

// The report keeps where the proxy is, read as curl reads it, and nothing of its credentials.
TEST(DescribeProxy, KeepsHostAndPortOnly) {
  const struct {
    std::string value;
    std::string wantHost;
    std::int64_t wantPort;
  } cases[] = {
      {"http://user:secret@proxy.empresa.example:3128", "proxy.empresa.example", 3128},
      {"user:secret@proxy.empresa.example:8080", "proxy.empresa.example", 8080},  // no scheme: http
      {"proxy.empresa.example", "proxy.empresa.example", 80},
      {"HTTP://Proxy.Empresa.Example/", "Proxy.Empresa.Example", 80},
      {"https://user:secret@proxy.empresa.example", "proxy.empresa.example", 443},
      {"socks5h://user:secret@10.0.0.1", "10.0.0.1", 1080},
      {"socks4://10.0.0.1", "10.0.0.1", 1080},
      {"http://[::1]:3128", "[::1]", 3128},
      {"ftp://user:secret@proxy.empresa.example:21", "proxy.empresa.example", 21},  // not a proxy scheme
      {"ftp://proxy.empresa.example", "proxy.empresa.example", 0},
      {"http://user:secret@proxy.empresa.example:99999", "", 0},
      {"http://user:secret@[::1", "", 0},
      {"http://user:secret@", "", 0},
  };
  for (const auto& c : cases) {
    const std::optional<report::ProxySettings> described =
        DescribeProxy({.Variables = {"https_proxy", "no_proxy"}, .URL = c.value});
    ASSERT_TRUE(described) << c.value;
    EXPECT_EQ(described->Variables, (std::vector<std::string>{"https_proxy", "no_proxy"})) << c.value;
    EXPECT_EQ(described->Host, c.wantHost) << c.value;
    EXPECT_EQ(described->Port, c.wantPort) << c.value;
    EXPECT_FALSE(described->Probe) << c.value;

    report::FullReport report;
    report.Proxy = described;
    const auto encoded = report::json::Encode(report, report::json::Form::Compact);
    ASSERT_FALSE(encoded.Err) << encoded.Err.Message();
    EXPECT_EQ(encoded.Value.find("secret"), std::string::npos) << encoded.Value;
    EXPECT_EQ(encoded.Value.find("user"), std::string::npos) << encoded.Value;
  }
}

TEST(DescribeProxy, NothingWithoutAProxyVariable) {
  EXPECT_FALSE(DescribeProxy({}));
  // Only http_proxy set: a proxy, but none for https.
  const auto httpOnly = DescribeProxy({.Variables = {"http_proxy"}, .URL = ""});
  ASSERT_TRUE(httpOnly);
  EXPECT_EQ(httpOnly->Host, "");
  EXPECT_EQ(httpOnly->Port, 0);
}

// A value curl could not use as a proxy is not tried: curl's own message would quote it whole.
TEST(ProbeThroughProxy, AnUnusableProxyIsNotTriedNorShown) {
  for (const std::string value : {"ftp://user:secret@127.0.0.1:21", "http://user:secret@[::1", "http://user:secret@"}) {
    const report::ProxyProbe probe =
        ProbeThroughProxy({.Variables = {"https_proxy"}, .URL = value}, "https://servico.quorvane.invalid/");
    EXPECT_EQ(probe.URL, "https://servico.quorvane.invalid/");
    EXPECT_EQ(probe.StatusCode, 0);
    EXPECT_EQ(probe.Error, "requisição pelo proxy do ambiente: endereço do proxy inválido ou de esquema não suportado");
    EXPECT_EQ(probe.TotalTime.count(), 0);
  }
}

}  // namespace
}  // namespace quorvane::apphealth
