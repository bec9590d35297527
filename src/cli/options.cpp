/*
 * Turns the argument list into a ParsedOptions and builds the usage text, both from the kOptions
 * table, so an entry added there is parsed and listed with no further code. Parsing runs left to
 * right: each name is looked up in the table and its value stored through the entry's member
 * pointer. A request for help or the version, or the first error, returns at once, with later
 * arguments unread.
 */
#include "cli/options.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

namespace quorvane::cli {
namespace {

// IsSwitch decides which member pointer is used: Switch when true, Text when false. The other is
// null and is not checked before use, so the flag and the pointers must agree.
struct OptionSpec {
  std::string_view Name;
  bool IsSwitch;
  std::string_view Help;
  bool Options::*Switch;
  std::string Options::*Text;
};

const std::array<OptionSpec, 5> kOptions{{
    {"disable-upload", true, "Desativa o envio do relatório para o servidor", &Options::DisableUpload, nullptr},
    {"force-update", true, "Força a atualização para a versão minor/patch mais recente", &Options::ForceUpdate,
     nullptr},
    {"no-wait", true, "Não aguarda interação do usuário ao final (modo script/batch)", &Options::NoWait, nullptr},
    {"steps", false,
     "Lista de IDs das etapas a executar, separados por vírgula (ex: 1,2,5,7). O upload será desativado se usado.",
     nullptr, &Options::Steps},
    {"upload-report", false, "Caminho para um relatório JSON existente para enviar ao servidor", nullptr,
     &Options::UploadReport},
}};

const OptionSpec* findOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.Name == name) return &spec;
  }
  return nullptr;
}

// Matching is exact: "yes", "tRuE" or the empty value of "-no-wait=" gives nullopt, which the
// caller reports as an invalid boolean.
std::optional<bool> parseSwitchValue(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// Starts from a fresh ParsedOptions, so values read before the error are dropped.
ParsedOptions invalid(std::string message) {
  ParsedOptions parsed;
  parsed.Result = ParsedOptions::Outcome::Invalid;
  parsed.Error = std::move(message);
  return parsed;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {  // first non-option ends the options
      parsed.Ignored.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    std::string_view body = arg.substr(1);
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) {  // "--" ends the options
        parsed.Ignored.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        break;
      }
    }
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return invalid(fmt::format("sintaxe de opção inválida: {}", arg));

    std::string_view name = body;
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "-upload-report=a=b.json" gives the value "a=b.json".
    // "-steps=" holds an empty value, which differs from none: the next argument is not taken.
    if (std::size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
    }
    if (name == "h" || name == "help") {
      parsed.Result = ParsedOptions::Outcome::Help;
      return parsed;
    }
    if (name == "version") {
      parsed.Result = ParsedOptions::Outcome::Version;
      return parsed;
    }
    const OptionSpec* spec = findOption(name);
    if (spec == nullptr) return invalid(fmt::format("opção não definida: -{}", name));

    if (spec->IsSwitch) {
      // A switch does not take the next argument: in "-no-wait false", the word "false" ends the
      // options and lands in Ignored.
      std::optional<bool> on = value ? parseSwitchValue(*value) : std::optional(true);
      if (!on) return invalid(fmt::format("valor booleano inválido \"{}\" para -{}", *value, name));
      parsed.Values.*(spec->Switch) = *on;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return invalid(fmt::format("a opção precisa de um valor: -{}", name));
      // The next argument is taken even when it starts with '-', so "-steps -1" stores "-1".
      // Advancing i keeps the loop from reading it again as an option.
      value = args[++i];
    }
    // Copies the text, since the view points into args. A repeated option overwrites the earlier
    // value.
    parsed.Values.*(spec->Text) = std::string(*value);
  }
  return parsed;
}

std::string usageText(std::string_view programName) {
  std::string text = fmt::format("Uso de {}:\n", programName);
  for (const OptionSpec& spec : kOptions) {
    if (spec.IsSwitch) {
      text += fmt::format("  -{}\n    \t{} (padrão: desativado)\n", spec.Name, spec.Help);
    } else {
      text += fmt::format("  -{} texto\n    \t{} (padrão: \"\")\n", spec.Name, spec.Help);
    }
  }
  // Added by hand because "-version" sets no field of Options and so has no entry in the table.
  text += "  -version\n    \tMostra a versão do programa e sai\n";
  return text;
}

}  // namespace quorvane::cli
