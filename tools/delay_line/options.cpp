/*
 * Turns "--name=value" arguments into Options in two stages. Each argument is looked up in a table
 * of setters, which convert the text and store it, for one direction or both; once all are read,
 * the rules that span several flags are checked. Converters signal bad text with an empty
 * optional, and the setters turn that into an error naming the flag. The first error ends the
 * parse and comes back beside partly filled options, so a caller must look at the error first.
 */
#include "delay_line/options.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "common/errorf.hpp"
#include "common/format.hpp"

namespace quorvane::delayline {
namespace {

constexpr double kNsPerMs = 1e6;

// Reads a whole text as a finite number of zero or more. The fixed format takes no exponent: "1e3"
// stops at the "e" and fails the check that the end was reached.
std::optional<double> decimal(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars also accepts "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// "100mbit", "1.5gbit", "64000bit" or a bare number of bits per second, as tc writes rates.
std::optional<std::int64_t> bitsPerSecond(const std::string& text) {
  static const std::regex kRate(R"(([0-9]+(\.[0-9]+)?)(bit|kbit|mbit|gbit)?)");
  static const std::map<std::string, double> kScale = {
      {"", 1}, {"bit", 1}, {"kbit", 1e3}, {"mbit", 1e6}, {"gbit", 1e9}};
  std::smatch match;
  if (!std::regex_match(text, match, kRate)) return std::nullopt;
  // "1.5gbit" gives 1.5 * 1e9 = 1,500,000,000.
  const auto bits = std::llround(*decimal(match[1].str()) * kScale.at(match[3].str()));
  // Zero means no rate limit in LinkConfig, so a rate that rounds down to it, such as "0.4bit", is
  // refused instead of lifting the limit.
  if (bits <= 0) return std::nullopt;
  return bits;
}

// A direction's value: "X" for both ways or "X,Y" toward the world, toward the client.
template <typename T>
common::Error eachWay(const std::string& flag, const std::string& value, Options& o,
                      const std::function<std::optional<T>(const std::string&)>& convert, T LinkConfig::*field) {
  // Only the first comma splits: "5,3" gives 5 and 3, while "1,2,3" leaves "2,3" for the second
  // half, which the converters used here refuse.
  const auto comma = value.find(',');
  const std::optional<T> towardWorld = convert(value.substr(0, comma));
  const std::optional<T> towardClient = comma == std::string::npos ? towardWorld : convert(value.substr(comma + 1));
  if (!towardWorld || !towardClient) return common::Errorf("valor inválido para --%s: %s", flag, common::Quote(value));
  // Stored only once both halves are converted, so a bad second half leaves both directions as
  // they were.
  o.TowardWorld.*field = *towardWorld;
  o.TowardClient.*field = *towardClient;
  return {};
}

// Rounds to the nearest nanosecond: "0.5" becomes 500,000.
std::optional<std::int64_t> nanosFromMillis(const std::string& text) {
  const std::optional<double> ms = decimal(text);
  if (!ms) return std::nullopt;
  return std::llround(*ms * kNsPerMs);
}

// "2.5" becomes 0.025. The upper bound matters because the result feeds a bernoulli_distribution,
// which needs a probability from 0 to 1; 100 itself passes and loses every frame.
std::optional<double> probabilityFromPercent(const std::string& text) {
  const std::optional<double> percent = decimal(text);
  if (!percent || *percent > 100) return std::nullopt;
  return *percent / 100;
}

// Reads a whole number into the field's own type, so the range follows from T; for the unsigned
// fields it serves here a minus sign is refused too. With "12x" the 12 is already stored in out
// when the error returns.
template <typename T>
common::Error whole(const std::string& flag, const std::string& value, T& out) {
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) {
    return common::Errorf("valor inválido para --%s: %s", flag, common::Quote(value));
  }
  return {};
}

using Setter = std::function<common::Error(const std::string& flag, const std::string& value, Options&)>;

// One entry per flag, built on the first call and shared afterwards. A new flag needs its entry
// here and its line in UsageText.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"client-side", [](const auto&, const auto& v, Options& o) { return o.ClientSide = v, common::Error(); }},
      {"world-side", [](const auto&, const auto& v, Options& o) { return o.WorldSide = v, common::Error(); }},
      {"delay-ms", [](const auto& f, const auto& v,
                      Options& o) { return eachWay<std::int64_t>(f, v, o, nanosFromMillis, &LinkConfig::DelayNs); }},
      {"jitter-ms", [](const auto& f, const auto& v,
                       Options& o) { return eachWay<std::int64_t>(f, v, o, nanosFromMillis, &LinkConfig::JitterNs); }},
      {"queue-ms", [](const auto& f, const auto& v,
                      Options& o) { return eachWay<std::int64_t>(f, v, o, nanosFromMillis, &LinkConfig::QueueNs); }},
      {"loss-percent",
       [](const auto& f, const auto& v, Options& o) {
         return eachWay<double>(f, v, o, probabilityFromPercent, &LinkConfig::LossProbability);
       }},
      {"rate",
       [](const auto& f, const auto& v, Options& o) {
         return eachWay<std::int64_t>(f, v, o, bitsPerSecond, &LinkConfig::RateBitsPerSecond);
       }},
      {"seed", [](const auto& f, const auto& v, Options& o) { return o.SeedGiven = true, whole(f, v, o.Seed); }},
      {"frame-limit",
       [](const auto& f, const auto& v, Options& o) {
         common::Error err = whole(f, v, o.FrameLimit);
         // FrameQueue takes its indexes modulo the capacity, so a limit of 0 would divide by zero
         // there.
         if (!err && o.FrameLimit == 0) err = common::Errorf("valor inválido para --%s: %s", f, common::Quote(v));
         return err;
       }},
      {"ready-file", [](const auto&, const auto& v, Options& o) { return o.ReadyFile = v, common::Error(); }},
  };
  return table;
}

// A jitter larger than the delay would have to be cut at zero, moving the mean delay away from
// the one asked for.
common::Error checkLink(const LinkConfig& link) {
  // Equal values pass: 10 ms ± 10 ms spans 0 to 20 ms, and ShortestDelayNs stays at zero or above.
  if (link.JitterNs > link.DelayNs)
    return common::Error("o jitter não pode passar do atraso (--jitter-ms, --delay-ms)");
  return {};
}

}  // namespace

// A flag given twice keeps its last value, since each setter overwrites what the one before
// stored.
common::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  bool rateGiven = false;
  bool queueGiven = false;
  for (const std::string& arg : args) {
    const auto eq = arg.find('=');
    // rfind from position 0 can match only at the start, so this tests for the leading dashes
    // without searching the text.
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      return {options, common::Errorf("argumento inesperado: %s", common::Quote(arg))};
    }
    // For "--rate=5" the sign is at 6, so four characters from position 2 give "rate". Later
    // equals signs stay in the value.
    const std::string flag = arg.substr(2, eq - 2);
    auto it = setters().find(flag);
    if (it == setters().end()) return {options, common::Errorf("opção desconhecida: --%s", flag)};
    if (common::Error err = it->second(flag, arg.substr(eq + 1), options); err) return {options, err};
    // Remembered apart from the stored numbers, because "--queue-ms=0" is valid and leaves the
    // same value as no flag at all.
    rateGiven = rateGiven || flag == "rate";
    queueGiven = queueGiven || flag == "queue-ms";
  }
  // An interface given with nothing after the equals sign counts as missing too.
  if (options.ClientSide.empty() || options.WorldSide.empty()) {
    return {options, common::Error("--client-side e --world-side são obrigatórios")};
  }
  if (options.ClientSide == options.WorldSide) return {options, common::Error("as duas interfaces são a mesma")};
  // A queue only exists in front of a rate limit.
  if (rateGiven != queueGiven) return {options, common::Error("--rate e --queue-ms vão juntos")};
  // Checked after the loop, since jitter and delay may come in either order and either may be left
  // at its default of 0.
  for (const LinkConfig* link : {&options.TowardWorld, &options.TowardClient}) {
    if (common::Error err = checkLink(*link); err) return {options, err};
  }
  return {options, {}};
}

std::string UsageText() {
  // The default of 8192 is written out here and must follow Options::FrameLimit.
  return "uso: delay_line --client-side=IF --world-side=IF [opções]\n"
         "  Liga as duas interfaces na camada 2, quadro a quadro, como um enlace de longa distância.\n"
         "  Cada valor é X (nos dois sentidos) ou X,Y (rumo ao mundo, rumo ao cliente):\n"
         "  --rate=RATE            taxa do gargalo (100mbit, 1gbit, 512kbit); exige --queue-ms\n"
         "  --queue-ms=MS          profundidade da fila diante da taxa, em milissegundos nessa taxa\n"
         "  --delay-ms=MS          atraso de ida\n"
         "  --jitter-ms=MS         cada atraso sorteado por igual em MS ± JITTER (no máximo o atraso)\n"
         "  --loss-percent=P       chance de cada quadro se perder\n"
         "  --seed=N               semente dos sorteios (repetíveis)\n"
         "  --frame-limit=N        quadros guardados por sentido (padrão 8192)\n"
         "  --ready-file=F         criado quando as interfaces estão abertas\n";
}

}  // namespace quorvane::delayline
