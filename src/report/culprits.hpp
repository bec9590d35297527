#pragma once

// The parties a diagnosis can name: their codes in the report, their names and the summary the
// report gives when one is the probable cause. Shared by the analysis, which chooses one, and
// the presenter, which names the others.

#include <array>
#include <string_view>

namespace quorvane::report {

struct CulpritInfo {
  std::string_view Code;
  std::string_view Name;
  std::string_view Summary;
};

// Nearest the user first: on a tie the nearer party wins, as its fault hides the rest.
inline constexpr std::array<CulpritInfo, 7> kCulprits = {{
    {"user_machine", "a máquina do usuário", "Causa provável: a máquina do usuário."},
    {"local_network", "a rede local",
     "Causa provável: a rede local ou o enlace do usuário (Wi-Fi, cabo, roteador, provedor de acesso)."},
    {"dns", "o DNS", "Causa provável: a resolução de nomes (DNS) usada pela máquina."},
    {"proxy_or_portal", "um proxy ou portal",
     "Causa provável: um proxy, portal de acesso ou interceptação entre o usuário e os serviços."},
    {"internet", "a internet", "Causa provável: a internet, fora da Rede Estadual e dos serviços da empresa."},
    {"state_network", "a Rede Estadual", "Causa provável: a Rede Estadual."},
    {"company_services", "os serviços da empresa", "Causa provável: os serviços da empresa."},
}};

inline constexpr std::string_view kNoCulprit = "none";
inline constexpr std::string_view kUndetermined = "undetermined";

// The name of a party's code; the code itself for one this table does not know.
constexpr std::string_view CulpritName(std::string_view code) {
  for (const CulpritInfo& culprit : kCulprits) {
    if (culprit.Code == code) return culprit.Name;
  }
  return code;
}

}  // namespace quorvane::report
