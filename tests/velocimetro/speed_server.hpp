#pragma once

// A loopback speed-test server speaking the company's protocol, with switches for the
// misbehaviours the client must survive. Header-only so that the step driver's tests share it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.hpp"
#include "support/pacer.hpp"
#include "support/serving_count.hpp"

namespace quorvane::testing {

class SpeedServer {
 public:
  // One request as the server saw it.
  struct Seen {
    std::string Method;
    std::string Target;  // path and query
    std::string SessionID;
    std::string Authorization;
    std::string UserAgent;
    std::string ContentType;
    std::string TransferEncoding;
  };

  // Switches; set them before the client runs.
  std::string AddressBody =
      R"({"detected_ip":"203.0.113.7","x_forwarded_for":"198.51.100.1","x_real_ip":"203.0.113.8"})";
  int AddressStatus = 200;
  std::atomic<int> BusyAnswers{0};                 // this many 429 answers to whatsmyip, download and upload first
  int NoticeStatus = 200;                          // the answer to "start" and "end"
  std::chrono::milliseconds NoticeBodyPause{0};    // a notice's body comes this long after its headers
  std::chrono::milliseconds UploadAnswerDelay{0};  // after the whole upload body was read
  bool UploadAnswersAtOnce = false;                // answer without reading the upload body
  std::chrono::milliseconds UploadStall{0};        // wait this long, reading nothing, before the body
  // A latency answer waits this long while a download or an upload is being served: the queue of
  // a link that only a transfer fills.
  std::chrono::milliseconds PingDelayUnderLoad{0};

  // With a pacer, downloads are sent and uploads read at its rate, through a slow link's small
  // receive window.
  explicit SpeedServer(Pacer* pacer = nullptr)
      : pacer_(pacer), server_([this, pacer](httplib::Server& s) {
          if (pacer != nullptr) NarrowReceiveWindow(s);
          s.Get("/api/v1/whatsmyip", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (busy(res)) return;
            res.status = AddressStatus;
            res.set_content(AddressBody, "application/json");
          });
          s.Get("/healthz", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("ok", "text/plain");
          });
          s.Get("/api/v1/speedtest",
                [this](const httplib::Request& req, httplib::Response& res) { speedGet(req, res); });
          s.Post("/api/v1/speedtest", [this](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) { upload(req, res, reader); });
        }) {}

  ~SpeedServer() {
    // A stalled handler lets go at once, so that the server can stop.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stopped_.notify_all();
  }
  SpeedServer(const SpeedServer&) = delete;
  SpeedServer& operator=(const SpeedServer&) = delete;

  std::string URL() const { return server_.URL(); }

  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // The requests whose target starts with the prefix.
  std::vector<Seen> RequestsTo(const std::string& prefix) {
    std::vector<Seen> matching;
    for (Seen& seen : Requests()) {
      if (seen.Target.rfind(prefix, 0) == 0) matching.push_back(std::move(seen));
    }
    return matching;
  }

  std::int64_t UploadedBytes() const { return uploaded_; }

  // How long the last upload stayed with the server, from its headers to its answer: a time the
  // client's own exchange contains.
  std::chrono::steady_clock::duration UploadHeld() {
    std::lock_guard lock(mutex_);
    return uploadHeld_;
  }

 private:
  void record(const httplib::Request& req) {
    std::string target = req.path;
    if (req.has_param("phase")) target += "?phase=" + req.get_param_value("phase");
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, target, req.get_header_value("X-Test-Session-ID"),
                     req.get_header_value("Authorization"), req.get_header_value("User-Agent"),
                     req.get_header_value("Content-Type"), req.get_header_value("Transfer-Encoding")});
  }

  bool busy(httplib::Response& res) {
    if (BusyAnswers.fetch_sub(1) <= 0) {
      BusyAnswers.fetch_add(1);
      return false;
    }
    res.status = 429;
    res.set_content("ocupado", "text/plain");
    return true;
  }

  void speedGet(const httplib::Request& req, httplib::Response& res) {
    record(req);
    const std::string phase = req.get_param_value("phase");
    if (phase == "start" || phase == "end") {
      res.status = NoticeStatus;
      if (NoticeBodyPause > std::chrono::milliseconds::zero()) {
        const auto pause = NoticeBodyPause;
        res.set_chunked_content_provider("text/plain", [pause](std::size_t, httplib::DataSink& sink) {
          const auto until = std::chrono::steady_clock::now() + pause;
          while (sink.is_writable() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          sink.write("ok", 2);
          sink.done();
          return true;
        });
      }
      return;
    }
    if (phase == "download") {
      if (busy(res)) return;
      // Served until the provider goes, with the response.
      auto serving = std::make_shared<Serving>(transfers_);
      // An endless stream: the client's deadline ends it. Paced, it goes in small pieces so that
      // what arrives by the deadline is not rounded to whole blocks.
      res.set_chunked_content_provider("application/octet-stream",
                                       [this, serving](std::size_t, httplib::DataSink& sink) {
                                         static const std::string block(64 * 1024, 'x');
                                         if (pacer_ == nullptr) {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                           return sink.write(block.data(), block.size());
                                         }
                                         constexpr std::size_t kPacedPiece = 4 * 1024;
                                         pacer_->Take(kPacedPiece);
                                         return sink.write(block.data(), kPacedPiece);
                                       });
      return;
    }
    if (transfers_ > 0) std::this_thread::sleep_for(PingDelayUnderLoad);
    res.set_content("pong", "text/plain");
  }

  // The body is read whole before any answer, busy or not: a server that answers early and
  // closes would reset the connection under the client's feet.
  void upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    const auto arrived = std::chrono::steady_clock::now();
    record(req);
    const Serving serving(transfers_);
    if (UploadStall > std::chrono::milliseconds::zero()) {
      std::unique_lock lock(mutex_);
      if (stopped_.wait_for(lock, UploadStall, [this] { return stopping_; })) return;
    }
    if (!UploadAnswersAtOnce) {
      reader([this](const char*, std::size_t length) {
        uploaded_ += static_cast<std::int64_t>(length);
        if (pacer_ != nullptr) pacer_->Take(length);
        return true;
      });
    }
    if (busy(res)) return;
    std::this_thread::sleep_for(UploadAnswerDelay);
    res.set_content("recebido", "text/plain");
    std::lock_guard lock(mutex_);
    uploadHeld_ = std::chrono::steady_clock::now() - arrived;
  }

  Pacer* const pacer_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<Seen> seen_;
  std::chrono::steady_clock::duration uploadHeld_{};
  std::atomic<std::int64_t> uploaded_{0};
  std::atomic<int> transfers_{0};
  HTTPServer server_;
};

}  // namespace quorvane::testing
