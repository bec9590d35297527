/*
 * Checks the frame around the report's sections: platform header, report header, diagnosis box,
 * execution failures, support box and footer. Apart from the step time table, the tests start from
 * MinimalReport, change the few fields they are about, and compare the text with a literal, a
 * substring or a fixture. Where the place of a block or the options matter, as for the diagnosis
 * box and the sanity check, the call goes through FormatFullReport instead of a single section
 * function. Comparisons are by bytes, so spaces, accents and blank lines in the expected texts
 * count.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "presenter/presenter.hpp"
#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"

namespace quorvane::presenter {
namespace {

using ::testing::HasSubstr;
using testing::MinimalReport;

// formatExecutionErrors ends with this rule whether or not a step failed, and the footer closes
// with it too. The support box has a longer rule of 79.
const std::string kEquals74(74, '=');
// Printed in place of the locator when PublicID is empty. Header, support box and footer must all
// show this same text.
const std::string kNoLocator = "Não disponível. Solicite Importação Manual.";

TEST(FrameTest, FullReportOfARunWithOnlyTheToolCheck) {
  EXPECT_EQ(FormatFullReport({}, MinimalReport()), testing::Fixture("full_report_tool_check_only.txt"));
}

// The diagnosis stands between the header block's closing rule and the first section, and every
// line around it stays as it was.
TEST(FrameTest, DiagnosisBoxFollowsTheHeaderBlock) {
  report::AnalyzedReport analyzed = MinimalReport();
  // Printed before the diagnosis is set, so the two texts can differ only by what the diagnosis
  // adds.
  const std::string without = FormatFullReport({}, analyzed);
  // Six evidence entries go in and five come out: "f" is not in the box below. The codes
  // user_machine and dns are printed as phrases, joined by a comma on one line.
  analyzed.Analysis.Diagnosis =
      report::Diagnosis{"proxy_or_portal",
                        81,
                        "Causa provável: um proxy, portal de acesso ou interceptação entre o usuário e os serviços.",
                        std::vector<std::string>{"a", "b", "c", "d", "e", "f"},
                        std::vector<std::string>{"user_machine", "dns"},
                        std::vector<std::string>{"Os serviços aparecem como UP porque o portal responde por eles"}};
  const std::string with = FormatFullReport({}, analyzed);
  const std::string box =
      "\n┌─────────────────────────────── 🔎 DIAGNÓSTICO ───────────────────────────────\n"
      "│ Causa provável: um proxy, portal de acesso ou interceptação entre o usuário e os serviços.\n"
      "│ Confiança: 81 %\n"
      "│ Evidências:\n"
      "│   • a\n│   • b\n│   • c\n│   • d\n│   • e\n"
      "│ Também suspeitos: a máquina do usuário, o DNS\n"
      "│ ⚠️ Os serviços aparecem como UP porque o portal responde por eles\n"
      "└──────────────────────────────────────────────────────────────────────────────\n";
  const std::string closing = kEquals74 + "\n";
  // The title line has only 15 equals signs on each side, so the first run of 74 followed by a
  // line break is the rule that closes the header block.
  const std::size_t at = without.find(closing) + closing.size();
  EXPECT_EQ(with, without.substr(0, at) + box + without.substr(at));
}

// The presence of an entry decides, not its value: 0 ms prints 0.00s, while a missing apphealth
// entry gives an empty string even if another step was timed. Milliseconds become seconds with two
// decimals, so 1234 gives 1.23s, and 125000 stays in seconds as 125.00s.
TEST(FrameTest, StepTimeText) {
  struct Case {
    StepTimings timings;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{{"apphealth", 1234}}, "(Executado em 1.23s)"},
      {{{"apphealth", 0}}, "(Executado em 0.00s)"},
      {{{"apphealth", 125000}}, "(Executado em 125.00s)"},
      {{{"deephealth", 1234}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(formatStepTime(c.timings, report::Step::AppHealth), c.want) << c.want;
}

// The header with version 1.2.3 has 65 characters, and "ã" takes two bytes in UTF-8, which gives a
// rule of 66. An empty version is printed as "desconhecida", seven letters longer than "1.2.3",
// which gives 73.
TEST(FrameTest, PlatformHeaderRuleCountsBytes) {
  struct Case {
    std::string version;
    std::string header;
    std::size_t ruleLength;  // one more than the characters, for the "ã"
  };
  const std::vector<Case> cases = {
      {"1.2.3", "------ Quorvane (Versão 1.2.3) - Plataforma: linux / amd64 ------", 66},
      {"", "------ Quorvane (Versão desconhecida) - Plataforma: linux / amd64 ------", 73},
  };
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed = MinimalReport();
    analyzed.Report.Source.ClientVersion = c.version;
    const std::string rule(c.ruleLength, '-');
    EXPECT_EQ(formatPlatformHeader(analyzed), rule + "\n" + c.header + "\n" + rule + "\n\n") << c.version;
  }
}

// The report's own ID is in the header in both cases, but the footer repeats it only when there is
// no locator to quote.
TEST(FrameTest, LocatorInHeaderSupportBoxAndFooter) {
  struct Case {
    std::string publicID;
    std::string locator;
    bool footerRepeatsID;
  };
  const std::vector<Case> cases = {
      {"", kNoLocator, true},
      {"QV-7F3K2", "QV-7F3K2", false},
  };
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed = MinimalReport();
    analyzed.Report.PublicID = c.publicID;
    analyzed.Analysis.OverallStatus = "⚠️ Atenção";
    analyzed.Analysis.InfraStatus = "ℹ️ Info";
    analyzed.Report.ExecutionScore = "6/7";

    // The header explains the score and the infrastructure label in parentheses; the footer below
    // prints the same values bare.
    EXPECT_EQ(formatReportHeader(analyzed),
              "=============== INICIO - RELATÓRIO DE DIAGNÓSTICO COMPLETO ===============\n"
              "ID do Teste    : 0123456789abcdef0123456789abcdef\n"
              "Localizador    : " +
                  c.locator +
                  "\n"
                  "Data/Hora      : Tue, 14 Nov 2023 19:13:20 -03\n"
                  "Status Geral   : ⚠️ Atenção\n"
                  "Execução       : 6/7 (Testes realizados com sucesso técnico)\n"
                  "Infraestrutura : ℹ️ Info (Status dos serviços monitorados)\n")
        << c.publicID;
    EXPECT_THAT(formatSupportBox(analyzed), HasSubstr("\n  ┌─ Localizador : " + c.locator + "\n")) << c.publicID;
    // Empty when a locator exists, so the exact comparison of the footer also proves that the ID
    // line is left out.
    const std::string idLine = c.footerRepeatsID ? "ID do Teste    : 0123456789abcdef0123456789abcdef\n" : "";
    EXPECT_EQ(formatReportFooter(analyzed),
              "\n\n================= FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO ================\n"
              "Localizador    : " +
                  c.locator + "\n" + idLine +
                  "Status Geral   : ⚠️ Atenção\n"
                  "Execução       : 6/7\n"
                  "Infraestrutura : ℹ️ Info\n" +
                  kEquals74 + "\n")
        << c.publicID;
  }
}

// The clock time is the Unix time shifted by the zone's offset. 1704067199 is the last second of
// 2023 in UTC, so nine hours further east it is already Monday, 1 January 2024, 08:59:59. The
// fraction 999999999 is dropped and not rounded up: the seconds stay at 20.
TEST(FrameTest, DateTimeCarriesTheZoneAbbreviation) {
  struct Case {
    common::Time time;
    std::string want;
  };
  const std::vector<Case> cases = {
      {common::Time::FromUnix(1700000000, 0, -3 * 3600, "-03"), "Tue, 14 Nov 2023 19:13:20 -03"},
      {common::Time::FromUnix(1700000000, 999999999, 3600, "CET"), "Tue, 14 Nov 2023 23:13:20 CET"},
      {common::Time::FromUnix(1704067199, 0, 0, "UTC"), "Sun, 31 Dec 2023 23:59:59 UTC"},
      {common::Time::FromUnix(1704067199, 0, 9 * 3600, "JST"), "Mon, 01 Jan 2024 08:59:59 JST"},
  };
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed = MinimalReport();
    analyzed.Report.Timestamp = c.time;
    EXPECT_THAT(formatReportHeader(analyzed), HasSubstr("\nData/Hora      : " + c.want + "\n")) << c.want;
    EXPECT_THAT(formatSupportBox(analyzed), HasSubstr("\n  └─ Data/Hora   : " + c.want + "\n")) << c.want;
  }
}

TEST(FrameTest, ExecutionErrorsListOnlyAttemptedFailures) {
  report::AnalyzedReport analyzed = MinimalReport();
  // Each step holds its identifier, whether it was attempted, whether it succeeded, and a message.
  // preflight succeeded and nethealth was not attempted, so neither is listed, although nethealth
  // has a message. sysmetrics failed without a message and gets the generic text.
  analyzed.Report.ExecutionLog.Steps = {
      {"preflight", true, true, ""},
      {"sysmetrics", true, false, ""},
      {"nethealth", false, false, "não selecionada"},
      {"apphealth", true, false, "falha geral: tempo esgotado"},
  };
  EXPECT_EQ(formatExecutionErrors(analyzed),
            "\n[⚠️ Atenção] FALHAS CRÍTICAS DE EXECUÇÃO DETECTADAS:\n"
            "  ❌ Módulo 'sysmetrics': Erro desconhecido na execução da etapa\n"
            "  ❌ Módulo 'apphealth': falha geral: tempo esgotado\n"
            "--------------------------------------------------------------------------\n" +
                kEquals74 + "\n");
}

TEST(FrameTest, NoFailedStepGivesOnlyTheClosingLine) {
  report::AnalyzedReport analyzed = MinimalReport();
  analyzed.Report.ExecutionLog.Steps.push_back({"deephealth", false, false, ""});
  EXPECT_EQ(formatExecutionErrors(analyzed), kEquals74 + "\n");
  // In the full report the rule follows the header's last line directly, with no gap where the
  // failures would stand.
  EXPECT_THAT(FormatFullReport({}, analyzed),
              HasSubstr("(Status dos serviços monitorados)\n" + kEquals74 + "\n\n--- [Etapa 0]"));
}

// The catalogue names the sanity check, whatever the collected record says of itself.
TEST(FrameTest, SanityCheckEndpointKnownFromTheCatalogue) {
  report::AnalyzedReport analyzed = MinimalReport();
  const std::string sanityURL = "https://nao-existe.example";
  report::EndpointResult sanityRecord;
  sanityRecord.URL = sanityURL;
  report::EndpointResult otherRecord;
  otherRecord.URL = "https://a.example";
  // The flag sits on the record whose URL is not the configured one. If the flag decided,
  // a.example would print CHECK.
  otherRecord.IsSanityCheck = true;
  analyzed.Report.AppHealth = std::vector<report::EndpointResult>{otherRecord, sanityRecord};
  report::AnalyzedEndpointResult checked;
  checked.URL = sanityURL;
  checked.OverallStatus = "DOWN";
  report::AnalyzedEndpointResult other = checked;
  other.URL = "https://a.example";
  analyzed.Analysis.AppHealthAnalysis = std::vector<report::AnalyzedEndpointResult>{other, checked};
  // Both analyses say DOWN, which for the sanity URL is printed as CHECK. Addresses are padded to
  // the longest one plus two spaces: 26 + 2 = 28, so the 17 characters of the other address are
  // followed by 11 spaces.
  const std::string text = FormatFullReport({.SanityCheckURL = sanityURL}, analyzed);
  EXPECT_THAT(text, HasSubstr("\nhttps://a.example           ❌ DOWN"));
  EXPECT_THAT(text, HasSubstr("\nhttps://nao-existe.example  ✅ CHECK"));
}

TEST(FrameTest, SupportBoxLayout) {
  // MinimalReport sets no PublicID, so the locator line falls back to kNoLocator, and the date is
  // SampleTime in its own zone.
  EXPECT_EQ(formatSupportBox(MinimalReport()),
            "\n"
            "==================-----[ 🎧 SUPORTE TÉCNICO KAVRELO 🎧 ]-----==================\n"
            "\n"
            "Para agilizar seu atendimento, informe os seguintes dados ao abrir o chamado:\n"
            "\n"
            "  ┌─ Localizador : " +
                kNoLocator +
                "\n"
                "  └─ Data/Hora   : Tue, 14 Nov 2023 19:13:20 -03\n"
                "\n" +
                std::string(79, '=') + "\n");
}

}  // namespace
}  // namespace quorvane::presenter
