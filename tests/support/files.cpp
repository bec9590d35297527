/*
 * Reads and writes whole files in binary mode, so that bytes pass unchanged; writing replaces the
 * earlier content of the file.
 */
#include "support/files.hpp"

#include <fstream>
#include <sstream>

namespace quorvane::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quorvane::testing
