#pragma once

// The pieces of one measurement, with their timing constants as parameters so that tests
// need not wait for the production pauses.

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/fields.hpp"
#include "velocimetro/velocimetro.hpp"

namespace quorvane::velocimetro {

struct Tuning {
  std::chrono::nanoseconds RetryPause = std::chrono::milliseconds(500);  // first wait after a 429; doubles per attempt
  std::chrono::nanoseconds PingInterval = std::chrono::milliseconds(250);  // between latency requests
  std::chrono::nanoseconds AddressTimeout = std::chrono::seconds(5);       // limit of the address request
};

report::SpeedResult runMeasurement(const SpeedTestConfig& config, const Tuning& tuning);

// Sends the request up to four times while the server answers 429, waiting longer each time
// (announced in the log), but never past the request's deadline. The value is
// the last answer (its body went to the sink when one was given); the error is set when no
// usable answer came.
common::Result<platform::http::Response> sendWithRetry(const platform::http::Client& client,
                                                       const platform::http::Request& request,
                                                       const platform::http::BodySink* sink,
                                                       std::chrono::nanoseconds firstPause);

// The address answer of the server.
struct WhatsMyIPResponse {
  std::string DetectedIP;
  std::string XForwardedFor;
  std::string XRealIP;

  static constexpr auto JSONFields() {
    namespace json = platform::json;
    return std::tuple{
        json::Field{"detected_ip", &WhatsMyIPResponse::DetectedIP},
        json::Field{"x_forwarded_for", &WhatsMyIPResponse::XForwardedFor},
        json::Field{"x_real_ip", &WhatsMyIPResponse::XRealIP},
    };
  }
};

// What the server saw of the client; empty on any failure.
report::NetworkMetadata detectAddress(const std::string& baseURL, const Tuning& tuning);

struct LatencyFigures {
  double PingMs = 0;
  double JitterMs = 0;
  double PacketLossPercent = 0;
  std::string Failure;  // the first probe's failure, as phaseFailure gives it
};

// A transfer phase's rate, and its first failure as phaseFailure gives it.
struct PhaseRate {
  double Mbps = 0;
  std::string Failure;
};

// Why an exchange of a phase did not serve it: its error, or an answer that was not a success;
// empty when it did.
std::string phaseFailure(const platform::http::Response& response, const common::Error& err);

// Mean and population standard deviation of the latencies, each truncated to whole microseconds.
LatencyFigures latencyStatistics(const std::vector<std::chrono::nanoseconds>& latencies);

LatencyFigures measureLatency(const platform::http::Client& client, const std::string& url,
                              const SpeedTestConfig& config, std::chrono::nanoseconds interval);

PhaseRate measureDownload(const platform::http::Client& client, const std::string& url, const SpeedTestConfig& config,
                          std::chrono::nanoseconds retryPause);

PhaseRate measureUpload(const platform::http::Client& client, const std::string& url, const SpeedTestConfig& config,
                        std::chrono::nanoseconds retryPause);

// A sink that counts nothing itself and drops every byte (the response keeps the count).
inline const platform::http::BodySink& discardBody() {
  static const platform::http::BodySink sink = [](std::string_view) { return true; };
  return sink;
}

}  // namespace quorvane::velocimetro
