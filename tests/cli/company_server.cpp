#include "company_server.hpp"

namespace quorvane::cli::testing {

CompanyServer::CompanyServer()
    : server_([this](httplib::Server& s) {
        s.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(mu_);
          res.set_content(statusPage_, "application/json");
        });
        s.Get("/version", [this](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(mu_);
          ++versionRequests_;
          res.set_content(version_, "application/json");
        });
        s.Get("/download/quorvane-cli-linux-amd64", [this](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(mu_);
          res.set_content(download_, "application/octet-stream");
        });
        s.Get("/download/quorvane-cli-linux-amd64.sha256", [this](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(mu_);
          res.set_content(digest_, "text/plain");
        });
        s.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mu_);
          reports_.push_back(req.body);
          res.status = reportAnswer_.Status;
          res.set_content(reportAnswer_.Body, "application/json");
        });
      }) {}

}  // namespace quorvane::cli::testing
