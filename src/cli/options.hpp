#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli {

struct Options {
  bool DisableUpload = false;
  std::string UploadReport{};
  bool ForceUpdate = false;
  std::string Steps{};
  bool NoWait = false;
};

struct ParsedOptions {
  enum class Outcome { Run, Help, Version, Invalid };
  Outcome Result = Outcome::Run;
  Options Values;
  std::string Error;  // the parser's complaint when Invalid
  // The arguments left unread after the options ended (a first non-option, or "--"): the client
  // takes none, so a mistyped option there would otherwise pass unnoticed.
  std::vector<std::string> Ignored;
};

// Reads the arguments after the program name: "-name", "--name", "-name=value" or
// "-name value" for text options, "-name[=true|false]" for on/off options. Parsing
// stops at the first non-option argument or after "--". "-h"/"-help" asks for the usage
// listing, "-version" for the version alone.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// Every option with its help text and default.
std::string usageText(std::string_view programName);

}  // namespace quorvane::cli
