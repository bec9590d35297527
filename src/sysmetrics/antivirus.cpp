/*
 * Searches the running processes for known protection products and gives the findings as one
 * display string. Process names are matched against a table of fragments, each hit is turned into
 * a product label, and the distinct labels are joined in the order they were found. A failed
 * listing and an empty search also come back as text, so a caller sees the difference only in the
 * wording.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "common/text.hpp"
#include "sysmetrics/sysmetrics_internal.hpp"

namespace quorvane::sysmetrics {
namespace {

// Process-name fragments of antivirus and endpoint-protection products, in the order they are tried.
constexpr std::array<std::string_view, 34> kAntivirusFragments = {
    "MsMpEng.exe", "NisSrv.exe",     "mcshield.exe",  "mfevtps.exe",   "ccSvcHst.exe",      "avp.exe",
    "cb.exe",      "falcond",        "falcon-sensor", "Falcon",        "com.crowdstrike.",  "sophos",
    "savservice",  "SophosScanD",    "clamd",         "freshclam",     "cb_defense_sensor", "CbOsxSensorService",
    "sentinel",    "sentinel_agent", "sentineld",     "cylance",       "CylanceSvc",        "ds_agent",
    "mdatp",       "esets_daemon",   "esets_proxy",   "XProtect",      "XProtectService",   "MRT",
    "JamfProtect", "Traps",          "authorized",    "GlobalProtect",
};

// The product's name for a fragment: the fragment without ".exe", or the vendor's product name.
std::string antivirusLabel(std::string_view fragment) {
  // The suffix goes first, because the comparisons below use bare names: "MsMpEng.exe" must become
  // "MsMpEng" to be recognised.
  if (fragment.ends_with(".exe")) fragment.remove_suffix(4);
  if (fragment == "MsMpEng" || fragment == "NisSrv") return "Windows Defender";
  if (fragment == "mdatp") return "Microsoft Defender (ATP)";
  if (fragment == "XProtect" || fragment == "XProtectService") return "XProtect (Apple)";
  if (fragment == "falcond" || fragment == "Falcon") return "CrowdStrike Falcon";
  return std::string(fragment);
}

}  // namespace

std::string scanProcessesForAV(const platform::host::Host& host) {
  auto [pids, err] = host.Pids();
  if (err) return "Erro ao listar processos";
  std::vector<std::string> labels;
  for (std::int32_t pid : pids) {
    auto [name, nameErr] = host.ProcessName(pid);
    // A process whose name cannot be read, for instance because it ended after the listing, is
    // skipped and the scan goes on.
    if (nameErr) continue;
    const std::string lowerName = common::ToLower(name);
    for (std::string_view fragment : kAntivirusFragments) {
      if (lowerName.find(common::ToLower(fragment)) == std::string::npos) continue;
      std::string label = antivirusLabel(fragment);
      // Several fragments can lead to one label: a process "falcond" matches both "falcond" and
      // "Falcon", and "CrowdStrike Falcon" is still listed once.
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
    }
  }
  if (labels.empty()) return "Não detectado";
  std::string joined = labels.front();
  for (std::size_t i = 1; i < labels.size(); ++i) joined += ", " + labels[i];
  return joined;
}

}  // namespace quorvane::sysmetrics
