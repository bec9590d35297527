/*
 * Captures status pages from a local HTTP server and checks the snapshot that results: its global
 * state, its error text and its tree of issues. The fixture starts a server for each test, with
 * fixed pages from kPages, generated deep pages and handlers that stall until release_ is set or
 * five seconds pass. Most tests go through NewCollector and Capture, so fetching, decoding and
 * filtering are checked together. The last one calls filterTree directly. Trees are compared as
 * text through render.
 */
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "statuspage/statuspage.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::statuspage {
namespace {

using namespace std::chrono_literals;

// "name[status](children...)" for each issue, so that whole trees compare in one line.
std::string render(const std::vector<report::Issue>& issues) {
  std::string out;
  for (const auto& issue : issues) {
    if (!out.empty()) out += ",";
    out += issue.Name + "[" + issue.Status + "]";
    // A message shows up as "!text", so an expected string without one also proves that Message is
    // empty.
    if (!issue.Message.empty()) out += "!" + issue.Message;
    if (!issue.Children.empty()) out += "(" + render(issue.Children) + ")";
  }
  return out;
}

struct Page {
  int status;
  std::string body;
};

// The fixture serves each entry under its key, and Snapshots holds the expected result for the
// same path. The body of /unavailable is a valid page on purpose: with status 503 it must still be
// reported as unreachable.
const std::map<std::string, Page> kPages = {
    {"/unavailable", {503, "{\"global_state\":\"operational\",\"groups\":[]}"}},
    {"/html", {200, "<html>manutenção</html>"}},
    {"/empty", {200, ""}},
    {"/healthy", {200, R"({"last_updated":"2024-05-01T10:00:00Z","global_state":"operational","groups":[
              {"name":"Rede","status":"operational","children":[{"name":"Link","status":"OK"}]},
              {"name":"Portal","status":"Normal","children":[]},
              {"name":"Correio","status":"OK","children":null}]})"}},
    {"/degraded", {200, R"({"global_state":"degraded","groups":[
              {"name":"Sistemas","status":"Normal","children":[
                {"name":"Portal","status":"operational"},
                {"name":"Protocolo","status":"high"}]},
              {"name":"Rede","status":"operational"}]})"}},
    {"/lenient-statuses", {200, R"({"global_state":"","groups":[
              {"name":"A","status":"ok"},
              {"name":"B","status":""},
              {"name":"C"},
              {"name":"D","status":"Operational","children":[{"name":"D1","status":"disaster"}]}]})"}},
    {"/deep-path", {200, R"({"global_state":"outage","groups":[{"name":"R","status":"OK","children":[
              {"name":"S","status":"OK","children":[{"name":"T","status":"average"},{"name":"U","status":"OK"}]},
              {"name":"V","status":"operational"}]}]})"}},
    {"/keys-any-case",
     {200,
      R"({"Global_State":"maintenance","GROUPS":[{"NAME":"X","Status":"down","cHiLdReN":[{"name":"Y","status":"ok"}]}],
              "extra":{"nested":[1,2,{"a":null}]},"name":5})"}},
    {"/trailing-data", {200, "{\"global_state\":\"operational\",\"groups\":[]} depois {"}},
    {"/null-values",
     {200, R"({"global_state":null,"groups":[null,{"name":null,"status":"low"}],"last_updated":null})"}},
    {"/repeated-keys", {200, R"({"global_state":"degraded","global_state":null,"groups":[{"name":"A","status":"high"}],
              "groups":[{"name":"B","status":"OK","children":[{"name":"x","status":"down"}],
                         "Children":[{"name":"y","status":"low"}],"name":"C"}]})"}},
    {"/oversized-number-elsewhere", {200, R"({"global_state":"operational","groups":[],"uptime":1e999})"}},
    {"/number-name", {200, R"({"global_state":"operational","groups":[{"name":5,"status":"high"}]})"}},
    {"/object-groups", {200, R"({"global_state":"operational","groups":{"name":"A"}})"}},
    {"/array-answer", {200, "[]"}},
    {"/type-then-syntax", {200, R"({"global_state":7,"groups":[})"}},
    {"/latin1", {200, "{\"global_state\":\"degradado\",\"groups\":[{\"name\":\"Servi\xE7o\",\"status\":\"high\"}]}"}},
};

std::string nestedGroups(int levels) {
  // Each node adds two levels: the node object and its children list.
  std::string open, close;
  // The openings and closings grow in step, so the text stays balanced. With 0 levels the groups
  // list is empty.
  for (int i = 0; i < levels; ++i) {
    open += R"({"name":"n","status":"high","children":[)";
    close += "]}";
  }
  return R"({"global_state":"degraded","groups":[)" + open + close + "]}";
}

// The order of the members matters: release_ is declared before server_, so it is initialised
// before a handler can read it and destroyed after the server is gone.
class CaptureTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so stalled handlers see the flag and return
  // while server_ is being torn down, instead of holding it up for their full five seconds.
  ~CaptureTest() override { release_ = true; }

  std::atomic<bool> release_{false};
  quorvane::testing::HTTPServer server_{[this](httplib::Server& s) {
    for (const auto& [path, page] : kPages) {
      // Each handler owns a copy of its page, because requests arrive long after this loop has
      // ended.
      s.Get(path, [page = page](const httplib::Request&, httplib::Response& res) {
        res.status = page.status;
        res.set_content(page.body, "application/json");
      });
    }
    s.Get("/nested-ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(nestedGroups(5'000), "application/json");  // 2 + 2*5000 levels
    });
    // This makes 2 + 2*20000 = 40002 levels, well past the 10240 named in the expected error.
    s.Get("/nested-too-deep", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(nestedGroups(20'000), "application/json");
    });
    // A million open brackets check that the decoder answers extreme nesting with an error rather
    // than by exhausting the stack.
    s.Get("/nested-hostile", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1'000'000, '[') + std::string(1'000'000, ']'), "application/json");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // The five seconds bound the wait when nothing sets release_, and are far longer than the
      // 300ms limit that the test gives its client.
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (!release_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      res.set_content("{}", "application/json");
    });
    // Headers at once, then a body that outlasts any client's patience.
    for (const int status : {200, 404, 503}) {
      s.Get("/slow-body-" + std::to_string(status), [this, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        // A chunked provider lets the status and headers leave before the body exists. With
        // set_content the client would see nothing until the handler returned.
        res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
          const auto until = std::chrono::steady_clock::now() + 5s;
          // The check of is_writable ends the wait early once the client has given up and closed
          // its connection.
          while (!release_ && sink.is_writable() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
          sink.write("{}", 2);
          // Marks the end of the chunked body; without it the provider would be called again.
          sink.done();
          return true;
        });
      });
    }
  }};
};

TEST_F(CaptureTest, Snapshots) {
  struct Case {
    std::string path;
    std::string globalState;
    std::string error;  // exact, or a prefix when it ends with ": "
    std::string issues;
  };
  // In /degraded, Sistemas is healthy but stays as the path to Protocolo, while Portal and Rede
  // are dropped. In /lenient-statuses, "ok" counts as an issue because the healthy words are
  // matched by exact case, and so does a missing status. In /repeated-keys the last value wins at
  // each level: the null clears the state, the second groups list replaces the first, and its node
  // ends as C with child y. In /latin1 the stray byte E7 becomes U+FFFD, written EF BF BD.
  const std::vector<Case> cases = {
      {"/unavailable", "unreachable", "status page retornou HTTP 503", ""},
      {"/html", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/empty", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/healthy", "operational", "", ""},
      {"/degraded", "degraded", "", "Sistemas[Normal](Protocolo[high])"},
      {"/lenient-statuses", "", "", "A[ok],B[],C[],D[Operational](D1[disaster])"},
      {"/deep-path", "outage", "", "R[OK](S[OK](T[average]))"},
      {"/keys-any-case", "maintenance", "", "X[down](Y[ok])"},
      {"/trailing-data", "operational", "", ""},
      {"/null-values", "", "", "[],[low]"},
      {"/repeated-keys", "", "", "C[OK](y[low])"},
      {"/oversized-number-elsewhere", "operational", "", ""},
      {"/number-name", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/object-groups", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/array-answer", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/type-then-syntax", "unreachable", "falha ao decodificar JSON: ", ""},
      {"/latin1", "degradado", "", "Servi\xEF\xBF\xBDo[high]"},
      {"/nested-ok", "degraded", "", ""},
      {"/nested-too-deep", "unreachable", "falha ao decodificar JSON: json: nesting deeper than 10240 levels", ""},
      {"/nested-hostile", "unreachable", "falha ao decodificar JSON: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Collector page = NewCollector(server_.URL() + c.path);
    // Taken before the capture, so that the snapshot's timestamp cannot come earlier. Both are
    // compared in whole seconds.
    const auto before = common::Time::Now();
    const report::Snapshot snapshot = page.Capture("apphealth");
    EXPECT_EQ(snapshot.StepID, "apphealth");
    EXPECT_GE(snapshot.Timestamp.UnixSeconds(), before.UnixSeconds());
    EXPECT_EQ(snapshot.GlobalState, c.globalState);
    // The length test comes first because size() - 2 would wrap for an empty error, and compare
    // would then throw out_of_range.
    if (c.error.size() >= 2 && c.error.compare(c.error.size() - 2, 2, ": ") == 0) {
      // Searching backwards from position 0 can match just at the start, so this is a prefix test.
      EXPECT_EQ(snapshot.Error.rfind(c.error, 0), 0u) << snapshot.Error;
      EXPECT_GT(snapshot.Error.size(), c.error.size()) << "the decoder's reason follows";
    } else {
      EXPECT_EQ(snapshot.Error, c.error);
    }
    // The tree of /nested-ok is too deep for a one-line expectation, so its empty issues column is
    // not compared. The next test walks that tree instead.
    if (c.path != "/nested-ok") {
      EXPECT_EQ(render(snapshot.Issues), c.issues);
    }
  }
}

// The deepest page the reader accepts gives a report of a few kilobytes: the first levels and
// a marker that counts the rest.
TEST_F(CaptureTest, DeepestAcceptedTreeIsKeptToTheLevelCap) {
  const report::Snapshot snapshot = NewCollector(server_.URL() + "/nested-ok").Capture("start");
  ASSERT_EQ(snapshot.Error, "");
  std::vector<std::string> path;
  // Follows the single child of each level down to the leaf. The size check makes sure that no
  // sibling goes unnoticed.
  for (const std::vector<report::Issue>* level = &snapshot.Issues; !level->empty(); level = &level->front().Children) {
    ASSERT_EQ(level->size(), 1u);
    path.push_back(level->front().Name);
  }
  // The sixteen levels kept plus one marker give 17 names. The page has 5000 nodes, so the marker
  // counts 5000 - 16 = 4984.
  ASSERT_EQ(path.size(), kMaxIssueLevels + 1);
  EXPECT_EQ(path.back(), "… 4984 nós omitidos");

  // The report that carries it is written and read back whole.
  const auto written = platform::json::Encode(snapshot, platform::json::Form::Indented);
  ASSERT_FALSE(written.Err) << written.Err.Message();
  EXPECT_LT(written.Value.size(), 8'000u);
  report::Snapshot read;
  ASSERT_FALSE(platform::json::Decode(written.Value, read));
  // Comparing the two encodings covers each encoded field without needing an equality operator on
  // Snapshot.
  EXPECT_EQ(platform::json::Encode(read, platform::json::Form::Indented).Value, written.Value);
}

// An empty URL means that no page is configured. That is a state of its own with no error, unlike
// "unreachable".
TEST_F(CaptureTest, NotConfigured) {
  const auto before = common::Time::Now();
  const report::Snapshot snapshot = NewCollector("").Capture("start");
  EXPECT_EQ(snapshot.StepID, "start");
  EXPECT_FALSE(snapshot.Timestamp.IsZero());
  EXPECT_GE(snapshot.Timestamp.UnixSeconds(), before.UnixSeconds());
  EXPECT_EQ(snapshot.GlobalState, "not_configured");
  EXPECT_EQ(snapshot.Error, "");
  EXPECT_TRUE(snapshot.Issues.empty());
  const auto encoded = platform::json::Encode(snapshot, platform::json::Form::Compact);
  ASSERT_FALSE(encoded.Err);
  // The text searched for includes the closing brace, so issues must be the last key and must be
  // written as [] when empty, not as null or left out.
  EXPECT_NE(encoded.Value.find("\"global_state\":\"not_configured\",\"issues\":[]}"), std::string::npos)
      << encoded.Value;
}

TEST_F(CaptureTest, ConnectionFailures) {
  // Nothing listens on this port, so the connection is refused at once instead of timing out.
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort()) + "/api/status";
  const std::string prefix = "falha de conexão: ";
  {
    const report::Snapshot snapshot = NewCollector(refused).Capture("end");
    EXPECT_EQ(snapshot.GlobalState, "unreachable");
    // The error must quote the requested URL. What follows the colon is left open.
    EXPECT_EQ(snapshot.Error.rfind(prefix + "Get \"" + refused + "\": ", 0), 0u) << snapshot.Error;
  }
  {
    const auto start = std::chrono::steady_clock::now();
    const report::Snapshot snapshot = NewCollector(server_.URL() + "/slow", 300ms).Capture("end");
    // The handler can stall for five seconds, so finishing within two shows that the client's own
    // 300ms limit ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(snapshot.GlobalState, "unreachable");
    EXPECT_EQ(snapshot.Error.rfind(prefix, 0), 0u) << snapshot.Error;
    EXPECT_NE(snapshot.Error.find("timed out"), std::string::npos) << snapshot.Error;
  }
  {
    // Text that is no URL is reported in the same way as a failed connection.
    const report::Snapshot snapshot = NewCollector("não é uma url").Capture("end");
    EXPECT_EQ(snapshot.GlobalState, "unreachable");
    EXPECT_EQ(snapshot.Error.rfind(prefix, 0), 0u) << snapshot.Error;
  }
}

// Each body stalls far beyond the client's limit. A refused status must therefore be reported from
// the headers alone, and not turn into a timeout while the body is read.
TEST_F(CaptureTest, StatusIsJudgedWhenTheHeadersArrive) {
  const struct {
    std::string path;
    std::string error;  // exact, or a prefix when it ends with ": "
  } cases[] = {
      {"/slow-body-503", "status page retornou HTTP 503"},
      {"/slow-body-404", "status page retornou HTTP 404"},
      // An accepted status needs its body: one that fails while it is read fails its decoding.
      {"/slow-body-200", "falha ao decodificar JSON: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    const report::Snapshot snapshot =
        NewCollector(server_.URL() + c.path, quorvane::testing::SanitizerTime(500ms)).Capture("end");
    EXPECT_LT(std::chrono::steady_clock::now() - start, quorvane::testing::SanitizerTime(2s));
    EXPECT_EQ(snapshot.GlobalState, "unreachable");
    if (c.error.ends_with(": ")) {
      EXPECT_EQ(snapshot.Error.rfind(c.error, 0), 0u) << snapshot.Error;
      // The decoding error must still carry the cause, so that a stalled body can be told from
      // malformed JSON.
      EXPECT_NE(snapshot.Error.find("timed out"), std::string::npos) << snapshot.Error;
    } else {
      EXPECT_EQ(snapshot.Error, c.error);
    }
  }
}

TEST(Collector, DefaultTimeLimitIsFiveSeconds) {
  // No limit is passed here, so the client's options show the default one.
  EXPECT_EQ(NewCollector("https://status.kavrelo.example/api/status").Client.Options().Timeout, 5s);
}

// Calls filterTree without a page: a healthy parent is kept for its unhealthy child b, and its
// healthy child a is dropped.
TEST(FilterTree, IssuesAlwaysCarryAnEmptyMessage) {
  const Collector collector = NewCollector("");
  const std::vector<ServiceNode> children = {{"a", "operational", {}}, {"b", "high", {}}};
  IssueBudget budget;
  const auto issue = collector.filterTree("G", "Normal", children, budget);
  ASSERT_TRUE(issue.has_value());
  EXPECT_EQ(render({*issue}), "G[Normal](b[high])");

  const auto encoded = platform::json::Encode(*issue, platform::json::Form::Compact);
  ASSERT_FALSE(encoded.Err);
  // The message key is written even when empty, while the leaf b has no children key at all.
  EXPECT_EQ(encoded.Value,
            R"({"name":"G","status":"Normal","message":"","children":[{"name":"b","status":"high","message":""}]})");

  // H, x and y are all healthy, so nothing remains to report and the result is empty.
  EXPECT_FALSE(collector.filterTree("H", "OK", {{"x", "Normal", {{"y", "operational", {}}}}}, budget).has_value());
}

}  // namespace
}  // namespace quorvane::statuspage
