// The upload-only mode: an existing report file sent to the central server.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client_harness.hpp"
#include "support/http_server.hpp"

namespace quorvane::cli {
namespace {

using testing::ClientHarness;

// Mixes members the upload should keep with ones it should drop: "made_up_member" inside "report"
// and the whole of "extra" are unknown names, and "TOTAL_DURATION_MS" is a known name in the wrong
// case.
const std::string kReportFile = R"({
  "report": {"id": "abc", "execution_score": "7/8", "made_up_member": 42, "TOTAL_DURATION_MS": 1234},
  "analysis": {"overall_status": "✅ Bom"},
  "status_page": [],
  "extra": {"ignored": true}
})";

// Both argument forms must lead to the same upload: the value after "=", and the value as the next
// argument behind a single dash, with other options around it. The checks parse what the server
// got instead of comparing text, because the report is decoded and written anew, not forwarded
// byte for byte.
TEST(UploadMode, SendsTheFileAgainAsAReport) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--upload-report=r.json"}, {"--no-wait", "-upload-report", "r.json", "--steps=3"}}) {
    ClientHarness client;
    testing::WriteFile(client.Dir() / "r.json", kReportFile);
    auto result = client.Run(args);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_TRUE(
        result.Stdout.ends_with("INFO: Modo de Upload. Lendo arquivo: r.json\n"
                                "INFO: Enviando relatório para o servidor central...\n"
                                "✅ Relatório recebido\n"))
        << result.Stdout;
    EXPECT_EQ(client.Company.VersionRequests(), 0) << "no update check in upload mode";
    // The one file is r.json itself, written by the test above.
    EXPECT_EQ(client.Files().size(), 1u) << "nothing is written";

    const std::vector<std::string> uploads = client.Company.ReceivedReports();
    // An assertion and not an expectation, since uploads[0] below must exist.
    ASSERT_EQ(uploads.size(), 1u);
    const nlohmann::json sent = nlohmann::json::parse(uploads[0]);
    EXPECT_EQ(sent.at("report").at("id"), "abc");
    // The file spells this name in capitals, so the check shows both that names match regardless
    // of case and that the report leaves with the lower-case spelling.
    EXPECT_EQ(sent.at("report").at("total_duration_ms"), 1234);
    EXPECT_EQ(sent.at("analysis").at("overall_status"), "✅ Bom");
    EXPECT_FALSE(sent.at("report").contains("made_up_member"));
    EXPECT_FALSE(sent.contains("extra"));
  }
}

// A mistyped option after the options end is not read; the user is told so, and the run goes on.
TEST(UploadMode, StrayArgumentsAreNamedOnTheStandardError) {
  // "steps=1" lacks its dashes and so ends the options; the well-formed "--no-wait" behind it is
  // then ignored as well, and the warning names both. The upload option stands before them and
  // still takes effect.
  ClientHarness client;
  testing::WriteFile(client.Dir() / "r.json", kReportFile);
  auto result = client.Run({"--upload-report=r.json", "steps=1", "--no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stderr.find("AVISO: Argumentos ignorados (as opções terminam no primeiro argumento que não começa "
                               "com '-'): steps=1 --no-wait\n"),
            std::string::npos)
      << result.Stderr;
  EXPECT_EQ(client.Company.ReceivedReports().size(), 1u);
}

// Members absent from the file are sent with empty values instead of being left out, so "{}"
// becomes a full report. The expected prefix also fixes the order in which they are written:
// "report" first, its "id" before its "source".
TEST(UploadMode, EmptyObjectIsAReport) {
  ClientHarness client;
  testing::WriteFile(client.Dir() / "vazio.json", "{}");
  auto result = client.Run({"--upload-report=vazio.json"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  ASSERT_EQ(client.Company.ReceivedReports().size(), 1u);
  EXPECT_TRUE(client.Company.ReceivedReports()[0].starts_with(R"({"report":{"id":"","source":{"type":"")"));
}

// The first four cases fail while the file is read or decoded, so nothing is sent. Only the last
// reaches the server, which answers 503 to each of the four attempts before the client gives up.
TEST(UploadMode, FailuresEndWithStatusOne) {
  struct Case {
    std::string name;
    std::string fileText;  // empty: no file at all
    int serverStatus;
    // Searched for within the error output. Where it ends in a colon, the detail that follows is
    // left unchecked.
    std::string fatal;
    std::size_t uploads;
  };
  const std::vector<Case> cases = {
      {"missing file", "", 201, "❌ ERRO: Não foi possível ler o arquivo: open r.json: No such file or directory\n", 0},
      {"not JSON", "relatório?", 201, "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"a number as text", R"({"report":{"total_duration_ms":"12"}})", 201,
       "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"trailing data", "{} {}", 201, "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"server keeps failing", "{}", 503,
       "❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: servidor ocupado ou instável "
       "(503): ",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHarness client;
    if (!c.fileText.empty()) testing::WriteFile(client.Dir() / "r.json", c.fileText);
    // Set before the run. The cases that fail on the file get a server that would answer 201, so
    // their failure can't be blamed on it.
    client.Company.SetReportAnswer({c.serverStatus, ""});
    auto result = client.Run({"--upload-report", "r.json", "--no-wait"});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_NE(result.Stderr.find(c.fatal), std::string::npos) << result.Stderr;
    EXPECT_EQ(client.Company.ReceivedReports().size(), c.uploads);
    // Holds for each way of failing: no error text may contain this string.
    EXPECT_EQ(result.Stderr.find("chave-de-teste"), std::string::npos);
  }
}

// Reports are tens of kilobytes: what goes past 16 MiB is refused as soon as the limit is
// passed, whether it ends or not.
TEST(UploadMode, AFileBeyondSixteenMebibytesIsRefusedAtTheLimit) {
  // 16 << 20 is 16,777,216 bytes. A file of exactly this size is still accepted; the first byte
  // beyond it causes the refusal.
  constexpr std::uintmax_t kLimit = 16 << 20;
  struct Case {
    std::string name;
    std::string path;                                              // relative to the run's directory, or absolute
    std::function<void(const std::filesystem::path& dir)> create;  // absent: the path exists already
    bool accepted;
  };
  // Pads "{}" with spaces, which JSON allows after a value, so the content stays valid at either
  // size and only the length decides the outcome. The size must be at least 2, or the unsigned
  // subtraction wraps round to a huge count.
  const auto jsonOfSize = [](std::uintmax_t size) {
    return [size](const std::filesystem::path& dir) {
      testing::WriteFile(dir / "r.json", "{}" + std::string(size - 2, ' '));
    };
  };
  const std::vector<Case> cases = {
      {"a report of exactly 16 MiB", "r.json", jsonOfSize(kLimit), true},
      {"one byte more", "r.json", jsonOfSize(kLimit + 1), false},
      {"a device that never ends", "/dev/zero", nullptr, false},
      {"a sparse file of 2 GiB", "r.json",
       [](const std::filesystem::path& dir) {
         testing::WriteFile(dir / "r.json", "{}");
         // Growing the file this way leaves a hole that reads as zeros, so the test needn't write
         // 2 GiB. The shift is done in uintmax_t because 2 << 30 doesn't fit in a 32-bit int.
         std::filesystem::resize_file(dir / "r.json", std::uintmax_t{2} << 30);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHarness client;
    // An empty std::function tests false, which skips creation for /dev/zero.
    if (c.create) c.create(client.Dir());
    // Started after the file is made, so that writing 16 MiB doesn't count towards the time limit.
    const auto start = std::chrono::steady_clock::now();
    auto result = client.Run({"--upload-report", c.path});
    const auto took = std::chrono::steady_clock::now() - start;

    if (c.accepted) {
      EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
      EXPECT_EQ(client.Company.ReceivedReports().size(), 1u);
      continue;
    }
    EXPECT_EQ(result.ExitStatus, 1);
    // The message repeats the path as given on the command line: "r.json" stays relative.
    EXPECT_NE(result.Stderr.find("❌ ERRO: Não foi possível ler o arquivo: read " + c.path +
                                 ": arquivo grande demais (mais de 16 MiB)\n"),
              std::string::npos)
        << result.Stderr;
    EXPECT_TRUE(client.Company.ReceivedReports().empty());
    // Without the limit, the device filled the memory until killed and the sparse file took half a minute.
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// The headers of every report the server took, as the server parsed them.
class HeaderRecorder {
 public:
  // The handler runs on a thread of the HTTP server, so it takes the lock before it stores the
  // headers. It answers 201 with a success body, which lets the client finish normally after one
  // request.
  HeaderRecorder()
      : server_([this](httplib::Server& s) {
          s.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            received_.push_back(req.headers);
            res.status = 201;
            res.set_content(R"({"success":true,"message":"Relatório recebido"})", "application/json");
          });
        }) {}

  const std::string& URL() const { return server_.URL(); }
  // Returns a copy made under the lock, so the caller can walk through it without holding the
  // lock.
  std::vector<httplib::Headers> Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  std::mutex mu_;
  std::vector<httplib::Headers> received_;
  // Declared last so that it is built after the mutex and the list its handler uses, and destroyed
  // before them. Moved further up, a late request could touch members that no longer exist.
  quorvane::testing::HTTPServer server_;
};

// A key with a control character is dropped whole, not trimmed, and the run goes on without it.
// The first key would add a header line if sent as it is; the second holds only a trailing
// carriage return. In both, U+000D is the first control character, hence the same warning.
TEST(UploadMode, AKeyWithALineBreakIsNotSent) {
  const std::string secret = "segredo-123";
  for (const std::string& key : {secret + "\r\nX-Injected: yes", secret + "\r"}) {
    SCOPED_TRACE(nlohmann::json(key).dump());
    ClientHarness client;
    HeaderRecorder server;
    testing::WriteFile(client.Dir() / "r.json", "{}");
    // The environment points the client at the recorder, whose headers can be inspected.
    auto result =
        client.Run({"--upload-report=r.json"}, {{"QUORVANE_SERVER_API", server.URL()}, {"QUORVANE_API_KEY", key}});

    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_NE(result.Stderr.find("AVISO (config): A variável de ambiente 'QUORVANE_API_KEY' contém um caractere de "
                                 "controle (U+000D) e foi ignorada: seu valor não será enviado.\n"),
              std::string::npos)
        << result.Stderr;
    EXPECT_EQ((result.Stdout + result.Stderr).find(secret), std::string::npos) << "the secret was shown";
    const std::vector<httplib::Headers> received = server.Received();
    // Exactly one report must arrive: it shows that the upload took place without the key, and it
    // makes received[0] valid.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].count("X-Injected"), 0u);
    // Looks through names as well as values, since a split header could leave part of the key in
    // either.
    for (const auto& [name, value] : received[0]) {
      EXPECT_EQ((name + value).find(secret), std::string::npos) << name << ": " << value;
    }
  }
}

// The URLs are checked by the HTTP client before anything leaves: one holding a line break
// reaches no server, so that it cannot carry a header either.
TEST(UploadMode, AServerURLWithALineBreakReachesNoServer) {
  ClientHarness client;
  HeaderRecorder server;
  testing::WriteFile(client.Dir() / "r.json", "{}");
  // Pasted unchecked into a request, this URL would end the request line early and start a header
  // of its own. The closing "X:" would turn whatever followed the URL into the value of one more
  // header.
  auto result =
      client.Run({"--upload-report=r.json"}, {{"QUORVANE_SERVER_API", server.URL() + "/\r\nX-Injected: yes\r\nX:"}});
  EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
  // The failure comes while the request is being built, which is why the recorder stays empty.
  EXPECT_NE(result.Stderr.find("erro ao criar requisição: "), std::string::npos) << result.Stderr;
  EXPECT_TRUE(server.Received().empty());
}

}  // namespace
}  // namespace quorvane::cli
