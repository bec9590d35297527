#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "support/log_lines.hpp"

namespace quorvane::config {
namespace {

using std::chrono::seconds;

EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Loads the settings and returns the log lines written meanwhile, without their time prefix.
std::pair<Settings, std::vector<std::string>> loadLogged(std::map<std::string, std::string> vars) {
  ::testing::internal::CaptureStderr();
  Settings settings = Load(envOf(std::move(vars)));
  std::vector<std::string> lines = quorvane::testing::LogTexts(::testing::internal::GetCapturedStderr());
  return {std::move(settings), std::move(lines)};
}

std::string warning(const std::string& name, const std::string& value, const std::string& fallback) {
  return "AVISO (config): A variável de ambiente '" + name + "' ('" + value +
         "') é inválida (espera-se segundos). Usando o padrão: " + fallback;
}

TEST(Settings, DefaultsWithAnEmptyEnvironment) {
  auto [s, log] = loadLogged({});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s.ServerAPIURL, "https://api.kavrelo.example");
  EXPECT_EQ(s.PublicURL, s.ServerAPIURL);
  EXPECT_EQ(s.EstadualURL, "https://velocimetro.sistemas.intra.estado.example");
  EXPECT_EQ(s.StatusPageAPIURL, "https://status.kavrelo.example/api/status");
  EXPECT_EQ(s.APIKey, "");
  EXPECT_EQ(s.VelocimetroPingDuration, seconds(20));
  EXPECT_EQ(s.VelocimetroDownloadDuration, seconds(25));
  EXPECT_EQ(s.VelocimetroUploadDuration, seconds(25));
  EXPECT_EQ(s.DeepHealth.Endpoints.at(0).URL, "https://api.kavrelo.example/healthz");
  EXPECT_FALSE(s.ClientVersion.empty());
}

TEST(Settings, TextVariablesAreTakenUnchangedEvenWhenEmpty) {
  auto [s, log] = loadLogged({{"QUORVANE_SERVER_API", ""},
                              {"QUORVANE_PUBLIC_URL", "http://127.0.0.1:8080"},
                              {"QUORVANE_ESTADUAL_URL", " not a url "},
                              {"STATUS_PAGE_API_URL", ""},
                              {"QUORVANE_API_KEY", "segredo"}});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s.ServerAPIURL, "");
  EXPECT_EQ(s.PublicURL, "http://127.0.0.1:8080");
  EXPECT_EQ(s.EstadualURL, " not a url ");
  EXPECT_EQ(s.StatusPageAPIURL, "");
  EXPECT_EQ(s.APIKey, "segredo");
  EXPECT_EQ(s.DeepHealth.Endpoints.at(0).URL, "/healthz");
}

TEST(Settings, ServerAPIMovesTheHealthCheckButNotTheQuickCheckEntry) {
  auto [s, log] = loadLogged({{"QUORVANE_SERVER_API", "https://outro.example:8443"}});
  EXPECT_EQ(s.ServerAPIURL, "https://outro.example:8443");
  EXPECT_EQ(s.PublicURL, "https://api.kavrelo.example");
  EXPECT_EQ(s.DeepHealth.Endpoints.at(0).URL, "https://outro.example:8443/healthz");
  EXPECT_EQ(s.AppHealthEndpoints.at(18).URL, "https://api.kavrelo.example");
}

TEST(Settings, DurationValues) {
  struct Case {
    std::string value;
    std::chrono::nanoseconds want;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"10", seconds(10), false},
      {"0", seconds(0), false},
      {"-3", seconds(-3), false},
      {"+5", seconds(5), false},
      {"007", seconds(7), false},
      // The longest phase, either way: three of them and the speed test's margins, or the clock
      // and one of them, still fit a signed 64-bit count of nanoseconds.
      {"3074457325", seconds(3074457325), false},
      {"-3074457325", seconds(-3074457325), false},
      {"3074457326", seconds(25), true},
      {"-3074457326", seconds(25), true},
      {"9223372036", seconds(25), true},  // fits in nanoseconds, but no deadline can be formed from it
      {"-9223372036", seconds(25), true},
      {"9223372037", seconds(25), true},  // would overflow the nanosecond count itself
      {"99999999999999999999999", seconds(25), true},
      {"10s", seconds(25), true},
      {"1.5", seconds(25), true},
      {" 10", seconds(25), true},
      {"10 ", seconds(25), true},
      {"+", seconds(25), true},
      {"-", seconds(25), true},
      {"", seconds(25), true},
      {"1_0", seconds(25), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    auto [s, log] = loadLogged({{"QUORVANE_VELOCIMETRO_DL_DUR", c.value}});
    EXPECT_EQ(s.VelocimetroDownloadDuration, c.want);
    if (c.warns) {
      EXPECT_EQ(log, std::vector<std::string>{warning("QUORVANE_VELOCIMETRO_DL_DUR", c.value, "25s")});
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST(Settings, WarningsFollowTheReadingOrder) {
  auto [s, log] = loadLogged({{"QUORVANE_VELOCIMETRO_UL_DUR", "x"},
                              {"QUORVANE_VELOCIMETRO_PING_DUR", ""},
                              {"QUORVANE_VELOCIMETRO_DL_DUR", "10m"}});
  EXPECT_EQ(s.VelocimetroPingDuration, seconds(20));
  EXPECT_EQ(s.VelocimetroDownloadDuration, seconds(25));
  EXPECT_EQ(s.VelocimetroUploadDuration, seconds(25));
  EXPECT_EQ(log, (std::vector<std::string>{warning("QUORVANE_VELOCIMETRO_PING_DUR", "", "20s"),
                                           warning("QUORVANE_VELOCIMETRO_DL_DUR", "10m", "25s"),
                                           warning("QUORVANE_VELOCIMETRO_UL_DUR", "x", "25s")}));
}

TEST(Settings, AKeyWithAControlCharacterIsRefusedUnseen) {
  struct Case {
    std::string name;
    std::string value;
    std::string want;
    std::string refusedCharacter;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"clean key", "segredo-123", "segredo-123", ""},
      {"present and empty", "", "", ""},
      {"letters beyond ASCII", "segredo-çã", "segredo-çã", ""},
      {"a lone byte that is not UTF-8", "segredo-\x85", "segredo-\x85", ""},
      {"CRLF and a header of its own", "segredo\r\nX-Injected: yes", "", "U+000D"},
      {"CR at the end, from a file edited on Windows", "segredo\r", "", "U+000D"},
      {"LF alone", "segredo\n", "", "U+000A"},
      {"tab", "segredo\t123", "", "U+0009"},
      {"NUL", std::string("segredo\0-123", 11), "", "U+0000"},
      {"escape", "segredo\x1b[2J", "", "U+001B"},
      {"DEL", "segredo\x7f", "", "U+007F"},
      {"C1 next line", "segredo\u0085", "", "U+0085"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [s, log] = loadLogged({{"QUORVANE_API_KEY", c.value}});
    EXPECT_EQ(s.APIKey, c.want);
    if (c.refusedCharacter.empty()) {
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_EQ(log, std::vector<std::string>{"AVISO (config): A variável de ambiente 'QUORVANE_API_KEY' contém um "
                                              "caractere de controle (" +
                                              c.refusedCharacter + ") e foi ignorada: seu valor não será enviado."});
    }
  }
}

TEST(Settings, ProcessWideSettingsReadTheRealEnvironmentOnce) {
  const Settings& first = Get();
  EXPECT_EQ(&first, &Get());
  EXPECT_EQ(first.AppHealthEndpoints.size(), 25u);
}

}  // namespace
}  // namespace quorvane::config
