/*
 * Checks the report text for the application health step and the deep health step. Sample results
 * are built by hand, labels included, so the formatters are tested apart from the analysis that
 * would normally judge the timings. Whole sections are compared with fixture files, while smaller
 * tests look for fragments that show one rule: when a section appears, which state an endpoint
 * gets, and where long text is cut. Step durations are passed in milliseconds under the step's
 * key.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using ::testing::HasSubstr;
using ::testing::Not;

// The endpoint that is expected to fail: DOWN is its good outcome, and an answer is the error.
const std::string kSanityURL = "https://dominio-inexistente.quorvane.example";
const std::string kLoginURL = "https://www.sistemas.estado.example/governodigital/login.jsf";

// Gives all four phases the same label, so a test overrides only the phase it cares about. The
// chain assigns from right to left: the text is moved into the last field and copied from there to
// the others. Durations and the error text are left for the caller to fill in.
report::AnalyzedEndpointResult endpoint(std::string url, std::string status, std::string labels = "✅ Bom") {
  report::AnalyzedEndpointResult e;
  e.URL = std::move(url);
  e.OverallStatus = std::move(status);
  e.DNSLookupStatus = e.TCPConnectionStatus = e.TLSHandshakeStatus = e.TTFBStatus = std::move(labels);
  return e;
}

// Mixes the outcomes that lead to different output: the sanity check, a good endpoint, one slow
// phase, a failure with a long error, an HTTP error status and two bad phases at once. Order and
// values feed the fixture comparison, so changing either means updating the fixture.
std::vector<report::AnalyzedEndpointResult> SampleEndpoints() {
  report::AnalyzedEndpointResult sanity = endpoint(kSanityURL, "DOWN", "");
  sanity.Error = "lookup dominio-inexistente.quorvane.example: no such host";

  report::AnalyzedEndpointResult google = endpoint("https://www.google.com", "200 OK");
  google.RawServerProcessing = microseconds(85679);
  google.RawDNSLookup = microseconds(12300);
  google.RawTCPConnection = milliseconds(8);
  google.RawTLSHandshake = microseconds(25500);
  google.TotalTime = nanoseconds(1234567800);

  report::AnalyzedEndpointResult login = endpoint(kLoginURL, "200 OK");
  login.TLSHandshakeStatus = "⚠️ Atenção";
  login.RawServerProcessing = milliseconds(120);
  login.RawDNSLookup = milliseconds(3);
  login.RawTCPConnection = milliseconds(2);
  login.RawTLSHandshake = microseconds(350500);
  login.TotalTime = milliseconds(600);

  report::AnalyzedEndpointResult webmail = endpoint("https://webmail.estado.example", "DOWN", "");
  webmail.Error = testing::Fixture("endpoint_error_150_bytes.txt");
  webmail.TotalTime = seconds(15);

  // A plain http address, so no TLS time is set.
  report::AnalyzedEndpointResult missing = endpoint("http://integracao.pericia.estado.example/x", "404 Not Found");
  missing.RawServerProcessing = milliseconds(40);
  missing.RawDNSLookup = milliseconds(1);
  missing.RawTCPConnection = milliseconds(1);
  missing.TotalTime = milliseconds(45);

  report::AnalyzedEndpointResult news = endpoint("https://g1.globo.com", "200 OK");
  news.DNSLookupStatus = "❌ Ruim";
  news.TTFBStatus = "⚠️ Atenção";
  news.RawServerProcessing = milliseconds(1500);
  news.RawDNSLookup = microseconds(800250);
  news.RawTCPConnection = milliseconds(10);
  news.RawTLSHandshake = milliseconds(30);
  news.TotalTime = milliseconds(2400);

  return {sanity, google, login, webmail, missing, news};
}

TEST(AppHealthSectionTest, WholeSection) {
  EXPECT_EQ(formatAppHealthResults(SampleEndpoints(), {{"apphealth", 15432}}, kSanityURL),
            testing::Fixture("app_health.txt"));
}

// The section is dropped only when there are neither results nor a positive duration. A duration
// alone still prints the heading and an empty table; 5 ms is shown as 0.01s.
TEST(AppHealthSectionTest, LeftOutWhenNotRunAndEmpty) {
  EXPECT_EQ(formatAppHealthResults(std::nullopt, {}, kSanityURL), "");
  EXPECT_EQ(formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{}, {{"apphealth", 0}}, kSanityURL), "");
  EXPECT_EQ(formatAppHealthResults(std::nullopt, {{"apphealth", 5}}, kSanityURL),
            "\n--- [Etapa 3] Resultado do Teste Rápido de Saúde das Aplicações (Executado em 0.01s) ---\n"
            "ENDPOINT  ESTADO  TTFB  DNS  TCP  TLS  TOTAL\n"
            "--------  ------  ----  ---  ---  ---  -----\n"
            "--------------------------------------------------\n");
}

TEST(AppHealthSectionTest, StateAndAttentionEntry) {
  struct Case {
    std::string name;
    report::AnalyzedEndpointResult result;
    std::string state;
    std::string attention;  // empty: no detailed analysis at all
  };
  report::AnalyzedEndpointResult tlsSlow = endpoint("https://a.example", "200 OK");
  tlsSlow.TLSHandshakeStatus = "⚠️ Atenção";
  tlsSlow.RawTLSHandshake = milliseconds(400);
  // An empty label is not the good one, so the phase is listed with its zero duration and nothing
  // after the blank.
  report::AnalyzedEndpointResult emptyLabel = endpoint("https://a.example", "200 OK");
  emptyLabel.TTFBStatus = "";
  report::AnalyzedEndpointResult shortError = endpoint("https://a.example", "DOWN", "");
  shortError.Error = "connection refused";
  // For the sanity URL anything but DOWN is an error, even 502. For the others, 200 OK gives UP
  // even when a phase is slow, and the slowness appears only in the detailed part. The redirect is
  // listed there without detail lines, because its four phases are all good.
  const std::vector<Case> cases = {
      {"sanity check down", endpoint(kSanityURL, "DOWN", ""), "✅ CHECK", ""},
      {"sanity check answered", endpoint(kSanityURL, "200 OK"), "❌ ERROR",
       "  [❌ ERRO SANE] " + kSanityURL +
           "\n    └─ Motivo: O teste de sanidade deveria ter falhado, mas obteve sucesso.\n"},
      {"sanity check with another status", endpoint(kSanityURL, "502 Bad Gateway"), "❌ ERROR",
       "  [❌ ERRO SANE] " + kSanityURL +
           "\n    └─ Motivo: O teste de sanidade deveria ter falhado, mas obteve sucesso.\n"},
      {"up and good", endpoint("https://a.example", "200 OK"), "✅ UP", ""},
      {"up with one slow phase", tlsSlow, "✅ UP",
       "  [⚠️ ATENÇÃO] https://a.example\n    └─ TLS Lento: 400ms ⚠️ Atenção\n"},
      {"unjudged phase counts as not good", emptyLabel, "✅ UP",
       "  [⚠️ ATENÇÃO] https://a.example\n    └─ TTFB Lento: 0s \n"},
      {"down with short error", shortError, "❌ DOWN",
       "  [❌ DOWN] https://a.example\n    └─ Motivo: connection refused\n"},
      {"redirect status", endpoint("https://a.example", "301 Moved Permanently"), "⚠️ 301 Moved Permanently",
       "  [⚠️ ATENÇÃO] https://a.example\n"},
  };
  for (const Case& c : cases) {
    const std::string text =
        formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{c.result}, {{"apphealth", 1}}, kSanityURL);
    // The first 42 bytes survive whether or not the URL is shortened, so this holds for a URL of
    // any length.
    EXPECT_THAT(text, HasSubstr("\n" + c.result.URL.substr(0, 42)));
    EXPECT_THAT(text, HasSubstr("  " + c.state + "  ")) << c.name;
    const std::string heading = "\n  --- Análise Detalhada de Pontos de Atenção ---\n";
    if (c.attention.empty()) {
      EXPECT_THAT(text, Not(HasSubstr(heading))) << c.name;
    } else {
      // Joining the heading, the entry and the closing rule proves that nothing else was printed
      // between them.
      EXPECT_THAT(text, HasSubstr(heading + c.attention + "-----")) << c.name;
    }
  }
}

// Both the endpoint URL and the sanity URL are empty here. A bare string comparison would match
// them and turn this failure into a passed check.
TEST(AppHealthSectionTest, WithoutSanityURLNoEndpointIsTheSanityCheck) {
  report::AnalyzedEndpointResult unnamed = endpoint("", "DOWN", "");
  const std::string text =
      formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{unnamed}, {{"apphealth", 1}}, "");
  EXPECT_THAT(text, HasSubstr("❌ DOWN"));
}

TEST(AppHealthSectionTest, URLCutAt45Bytes) {
  // 8 + 37 = 45 bytes fits exactly and stays whole. One byte more is cut to 42 bytes plus three
  // dots, which is 45 again.
  const std::string url45 = "https://" + std::string(37, 'a');
  const std::string url46 = "https://" + std::string(38, 'b');
  const std::string text = formatAppHealthResults(
      std::vector<report::AnalyzedEndpointResult>{endpoint(url45, "200 OK"), endpoint(url46, "200 OK")},
      {{"apphealth", 1}}, kSanityURL);
  EXPECT_THAT(text, HasSubstr("\n" + url45 + "  ✅ UP"));
  EXPECT_THAT(text, HasSubstr("\n" + url46.substr(0, 42) + "...  ✅ UP"));
}

// A cut never leaves half a character on screen: it falls back to the last whole one.
TEST(AppHealthSectionTest, CutsKeepWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string within;  // truncateWithin: limit - 3 bytes and "..."
    std::string after;   // truncateAfter: limit bytes and "..."
  };
  const std::string a41(41, 'a');
  // ç takes two bytes. With limit 45, truncateWithin may keep 42 bytes, which would split the
  // first ç, so it falls back to 41; truncateAfter keeps 45, which is 41 plus two whole letters. A
  // combining mark stays with its base: three bytes of the decomposed ã text would split the
  // tilde, so the letter a goes as well and only S is left. The warning sign with its variation
  // selector is 3 + 3 = 6 bytes and just fits.
  const std::vector<Case> cases = {
      {"curto", 45, "curto", "curto"},
      {a41 + "ççç", 45, a41 + "...", a41 + "çç..."},
      {a41 + "çççç", 46, a41 + "ç...", a41 + "çç..."},
      {"Sa\u0303o Paulo", 6, "S...", "Sa\u0303o ..."},
      {"⚠️ Atenção: falha", 9, "⚠️...", "⚠️ At..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncateWithin(c.text, c.limit), c.within) << c.text;
    EXPECT_EQ(truncateAfter(c.text, c.limit), c.after) << c.text;
  }

  // The URL is 46 bytes long, one over the limit, and the ç starts at byte 42, so the cut falls
  // back to 41 bytes. In the error the ç fills bytes 100 and 101, and the expected text ends
  // before it.
  report::AnalyzedEndpointResult down =
      endpoint("https://serviço.estado.example/" + std::string(9, 'x') + "ção", "DOWN");
  down.Error = std::string(99, 'e') + "ção";
  const std::string text =
      formatAppHealthResults(std::vector<report::AnalyzedEndpointResult>{down}, {{"apphealth", 1}}, kSanityURL);
  EXPECT_THAT(text, HasSubstr("\nhttps://serviço.estado.example/" + std::string(9, 'x') + "...  ❌ DOWN"));
  EXPECT_THAT(text, HasSubstr("    └─ Motivo: " + std::string(99, 'e') + "...\n"));
}

// Failed hits are derived from the other two counts, 30 - 20 = 10 in the sample below, so the
// three cannot disagree.
report::AnalyzedDeepHealthResult deepResult(std::string url, std::string status, std::int64_t ok, std::int64_t total,
                                            double avg, std::int64_t min, std::int64_t max, std::string failures) {
  report::AnalyzedDeepHealthResult r;
  r.URL = std::move(url);
  r.OverallStatus = std::move(status);
  r.SuccessfulHits = ok;
  r.TotalHits = total;
  r.FailedHits = total - ok;
  r.AvgTimeMs = avg;
  r.MinTimeMs = min;
  r.MaxTimeMs = max;
  r.FailureSummary = std::move(failures);
  return r;
}

TEST(DeepHealthSectionTest, WholeSection) {
  report::AnalysisResults a;
  a.DeepHealthStatus = "⚠️ Atenção";
  // The three entries cover a clean run, a partly failed one with a failure summary, and one
  // without any hits, where the counts and times are all zero.
  a.DeepHealthAnalysis = std::vector<report::AnalyzedDeepHealthResult>{
      deepResult("https://api.kavrelo.example/healthz", "✅ Bom", 30, 30, 45.4, 30, 80, ""),
      deepResult("https://www.sistemas.estado.example/assinador/api/v1/status", "❌ Ruim", 20, 30, 1234.6, 200, 5000,
                 "10 falhas: 503 Service Unavailable (10x)"),
      deepResult("https://portal.estado.example/abc/def/ghi", "ℹ️ Info", 0, 0, 0, 0, 0, ""),
  };
  EXPECT_EQ(formatDeepHealthResults({{"deephealth", 45000}}, a), testing::Fixture("deep_health.txt"));
}

// The overall status alone does not make the section appear; it takes a positive duration or at
// least one result. A duration of 1 ms is enough, although it prints as 0.00s.
TEST(DeepHealthSectionTest, Visibility) {
  report::AnalysisResults a;
  a.DeepHealthStatus = "ℹ️ Info";
  EXPECT_EQ(formatDeepHealthResults({}, a), "");
  EXPECT_EQ(formatDeepHealthResults({{"deephealth", 0}}, a), "");
  EXPECT_EQ(formatDeepHealthResults({{"deephealth", 1}}, a),
            "\n--- [Etapa 7] Inspeção Profunda de Aplicações (Executado em 0.00s) ---\n"
            "  Status Geral da Etapa: ℹ️ Info\n"
            "ENDPOINT (URL)   STATUS      HITS (OK/TOTAL)  LATÊNCIA (MÉDIA/MIN/MAX)\n"
            "---------------  ----------  ---------------  ------------------------\n"
            "--------------------------------------------------\n");
  a.DeepHealthAnalysis =
      std::vector<report::AnalyzedDeepHealthResult>{deepResult("https://x.example", "✅ Bom", 1, 1, 2.5, 2, 3, "")};
  // No duration is passed, so the result alone brings the section up.
  const std::string text = formatDeepHealthResults({}, a);
  // An exact half rounds to the even neighbour.
  EXPECT_THAT(text, HasSubstr("2ms / 2ms / 3ms\n-----"));
  // The only result has an empty failure summary, so the heading for failure details must be
  // absent.
  EXPECT_THAT(text, Not(HasSubstr("Detalhes das Falhas")));
}

}  // namespace
}  // namespace quorvane::presenter
