#include "config/config.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "config/build_values.hpp"
#include "config/catalogue.hpp"
#include "config/installation.hpp"

namespace quorvane::config {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr nanoseconds kDefaultPingDuration = seconds(20);
constexpr nanoseconds kDefaultDownloadDuration = seconds(25);
constexpr nanoseconds kDefaultUploadDuration = seconds(25);

// The longest phase, either way, whose times the speed test can still form: it adds its three
// phases and a margin for its client's limit (20 s), and ends a phase at the monotonic clock's
// now plus the phase plus a grace (5 s). A minute covers both margins. The clock counts from
// the boot, and the kernel refuses a time namespace's offset that would take it past 2^62 ns
// (about 146 years). So three of these phases and a minute fit a signed 64-bit count of
// nanoseconds, and so does the clock and one of them, with some 48 years to spare. A longer
// value is treated as malformed (warning and default) rather than wrapped into nonsense.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kSpeedTestMargins = 60 * kNanosecondsPerSecond;
constexpr std::int64_t kMaxWholeSeconds =
    (std::numeric_limits<std::int64_t>::max() - kSpeedTestMargins) / 3 / kNanosecondsPerSecond;

// An optional sign followed by decimal digits, nothing else.
std::optional<nanoseconds> parseWholeSeconds(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
    if (count > kMaxWholeSeconds) return std::nullopt;
  }
  return seconds(negative ? -count : count);
}

// C0 controls, DEL and the C1 controls U+0080 to U+009F.
bool isControlCharacter(char32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

// The first control character of the text, if any; bytes that are not UTF-8 are not characters.
std::optional<char32_t> firstControlCharacter(std::string_view text) {
  while (!text.empty()) {
    const common::DecodedRune decoded = common::DecodeRune(text);
    if (decoded.valid && isControlCharacter(decoded.rune)) return decoded.rune;
    text.remove_prefix(decoded.width);
  }
  return std::nullopt;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string getEnvOrDefault(const EnvLookup& env, const std::string& name, const std::string& fallback) {
  return env(name).value_or(fallback);
}

std::string getEnvHeaderValue(const EnvLookup& env, const std::string& name) {
  std::string value = env(name).value_or("");
  if (const auto control = firstControlCharacter(value)) {
    // The value itself stays out of the log: it is a secret.
    common::Logf(
        "AVISO (config): A variável de ambiente '%s' contém um caractere de controle (U+%04X) e foi ignorada: seu "
        "valor não será enviado.",
        name, static_cast<unsigned>(*control));
    return "";
  }
  return value;
}

nanoseconds getEnvOrDefaultDuration(const EnvLookup& env, const std::string& name, nanoseconds fallback) {
  const auto value = env(name);
  if (!value) return fallback;
  if (const auto parsed = parseWholeSeconds(*value)) return *parsed;
  common::Logf(
      "AVISO (config): A variável de ambiente '%s' ('%s') é inválida (espera-se segundos). Usando o padrão: %s", name,
      *value, common::FormatDuration(fallback));
  return fallback;
}

Settings Load(const EnvLookup& env) {
  auto [installation, err] = ParseInstallation(EmbeddedInstallationJSON());
  if (err) common::Logf("ERRO (config): %s", err.Message());

  Settings s;
  s.ServerAPIURL = getEnvOrDefault(env, "QUORVANE_SERVER_API", installation.CentralServerURL);
  s.PublicURL = getEnvOrDefault(env, "QUORVANE_PUBLIC_URL", installation.CentralServerURL);
  s.EstadualURL = getEnvOrDefault(env, "QUORVANE_ESTADUAL_URL", installation.EstadualSpeedtestURL);
  s.StatusPageAPIURL = getEnvOrDefault(env, "STATUS_PAGE_API_URL", installation.StatusPageURL);
  s.APIKey = getEnvHeaderValue(env, "QUORVANE_API_KEY");
  s.UpdateServerURL = getEnvOrDefault(env, "QUORVANE_SERVER_URL", "");
  s.VelocimetroPingDuration = getEnvOrDefaultDuration(env, "QUORVANE_VELOCIMETRO_PING_DUR", kDefaultPingDuration);
  s.VelocimetroDownloadDuration = getEnvOrDefaultDuration(env, "QUORVANE_VELOCIMETRO_DL_DUR", kDefaultDownloadDuration);
  s.VelocimetroUploadDuration = getEnvOrDefaultDuration(env, "QUORVANE_VELOCIMETRO_UL_DUR", kDefaultUploadDuration);

  s.NetHealthConfig = networkCatalogue(installation);
  s.AppHealthEndpoints = installation.QuickCheckEndpoints;
  s.DeepHealth = deepCatalogue(installation, s.ServerAPIURL);
  s.PublicIPPools = {installation.PublicAddressBlock};
  s.VPNPools = vpnPools();
  s.Thresholds = thresholdTable();

  s.PublicEdgeAddress = installation.PublicEdgeAddress;
  s.InternalSystemsDomain = installation.InternalSystemsDomain;
  s.CompanyDomains = installation.CompanyDomains;
  s.Proxy = ReadProxyEnvironment(env);
  s.ClientVersion = build::kClientVersion;
  return s;
}

const Settings& Get() {
  static const Settings settings = Load(ProcessEnvironment());
  return settings;
}

}  // namespace quorvane::config
