#pragma once

// A loopback stand-in for the company's servers, speaking their HTTP interface: the
// central server (POST /report, GET /version, GET /download/...) and the status page.

#include <mutex>
#include <string>
#include <vector>

#include "support/http_server.hpp"

namespace quorvane::cli::testing {

class CompanyServer {
 public:
  struct Answer {
    int Status = 201;
    std::string Body = R"({"success":true,"message":"Relatório recebido","public_id":"PUB-7"})";
  };

  CompanyServer();

  std::string URL() const { return server_.URL(); }
  std::string StatusPageURL() const { return server_.URL() + "/api/status"; }

  void SetStatusPage(std::string json) { set(statusPage_, std::move(json)); }
  void SetVersion(std::string json) { set(version_, std::move(json)); }
  void SetDownload(std::string bytes, std::string digest) {
    std::lock_guard lock(mu_);
    download_ = std::move(bytes);
    digest_ = std::move(digest);
  }
  void SetReportAnswer(Answer answer) {
    std::lock_guard lock(mu_);
    reportAnswer_ = std::move(answer);
  }

  std::vector<std::string> ReceivedReports() {
    std::lock_guard lock(mu_);
    return reports_;
  }
  int VersionRequests() {
    std::lock_guard lock(mu_);
    return versionRequests_;
  }

 private:
  void set(std::string& field, std::string value) {
    std::lock_guard lock(mu_);
    field = std::move(value);
  }

  std::mutex mu_;
  std::string statusPage_ = R"({"last_updated":"2026-12-15T10:00:00Z","global_state":"degraded","groups":[)"
                            R"({"name":"Rede","status":"Normal","children":[{"name":"Link","status":"operational"},)"
                            R"({"name":"Firewall","status":"high"}]},{"name":"Portal","status":"OK"}]})";
  std::string version_ = R"({"latest_client_version":"1.0.0","min_client_version":""})";
  std::string download_;
  std::string digest_;
  Answer reportAnswer_;
  std::vector<std::string> reports_;
  int versionRequests_ = 0;
  quorvane::testing::HTTPServer server_;
};

}  // namespace quorvane::cli::testing
