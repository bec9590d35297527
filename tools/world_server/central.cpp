// The company's central server: report upload, versions and executables; its health probe and
// home page are answered like the other web services, and it is also the public speed-test server.

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "world_server/parties.hpp"

namespace quorvane::world {
namespace {

constexpr const char* kDownloadPrefix = "/download/";
constexpr const char* kDigestSuffix = ".sha256";

// Gives the digest as lowercase hex, two digits a byte: the 32 bytes of SHA-256 make 64
// characters. The zero padding matters, since a byte of 10 must come out as "0a" and not "a".
std::string sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// The report is stored before the scenario's status is looked at, so one answered with an error is
// kept and takes a number too. The status picks the body: 2xx carries the ids (number 7 gives
// "r-7" and "PUB-0007"), 429 and 500 upwards the maintenance message, anything else the
// invalid-report one.
void answerReport(WorldState& state, const std::string& body, httplib::Response& res) {
  const int number = state.storeReport(body);
  const int status = state.scenario().ReportStatus;
  nlohmann::json answer;
  if (status >= 200 && status < 300) {
    answer = {{"success", true},
              {"message", "Relatório recebido"},
              {"report_id", fmt::format("r-{}", number)},
              {"public_id", fmt::format("PUB-{:04d}", number)}};
  } else if (status == 429 || status >= 500) {
    answer = {{"success", false}, {"message", "Servidor em manutenção"}};
  } else {
    answer = {{"success", false}, {"message", "Relatório inválido"}};
  }
  SetJSON(res, status, answer.dump());
}

// The name after the prefix is not looked up: every download path gives the scenario's one update
// file, or its digest when the path ends in the suffix. The file is read anew for each request, so
// a digest matches the executable only while the file stays unchanged between the two.
void answerDownload(const Scenario& scenario, const std::string& path, httplib::Response& res) {
  std::ifstream in(scenario.UpdateFile, std::ios::binary);
  if (scenario.UpdateFile.empty() || !in) {
    res.status = 404;
    return;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const bool digest =
      path.size() > std::string(kDigestSuffix).size() &&
      path.compare(path.size() - std::string(kDigestSuffix).size(), std::string::npos, kDigestSuffix) == 0;
  if (digest) {
    res.set_content(sha256Hex(bytes.str()), "text/plain");
  } else {
    res.set_content(bytes.str(), "application/octet-stream");
  }
}

}  // namespace

void ServeCentral(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader) {
  const Scenario& scenario = state.scenario();
  // Only a POST brings a reader; a GET of this path falls through to the web service's answer.
  if (req.path == "/report" && reader != nullptr) return answerReport(state, ReadBody(*reader), res);
  if (req.path.rfind("/api/v1/", 0) == 0) return ServeSpeedtest(state, req, res, reader);
  if (req.path == "/version") {
    return SetJSON(
        res, 200,
        nlohmann::json{{"latest_client_version", scenario.LatestVersion}, {"min_client_version", scenario.MinVersion}}
            .dump());
  }
  if (req.path.rfind(kDownloadPrefix, 0) == 0) return answerDownload(scenario, req.path, res);
  ServeWebService(state, req, res);
}

}  // namespace quorvane::world
