/*
 * Times one DNS lookup through a chosen server and returns it as a report record. A failed lookup
 * is no error to the caller: its message is kept in the record.
 */
#include <chrono>

#include "nethealth/local_facts_internal.hpp"

namespace quorvane::nethealth {

report::DNSQueryResult runDNSQueryTestWith(const std::string& domain, const std::string& server,
                                           const platform::dns::LookupOptions& options) {
  report::DNSQueryResult result;
  result.Domain = domain;
  result.Server = server;
  const auto started = std::chrono::steady_clock::now();
  auto [addresses, err] = platform::dns::LookupIP(domain, server, options);
  // Taken before the error is examined, so a failed lookup also shows how long it took.
  result.LookupTime = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  if (err) {
    result.Error = err.Message();
  } else {
    result.Addresses = std::move(addresses);
  }
  return result;
}

report::DNSQueryResult runDNSQueryTest(const std::string& domain, const std::string& server) {
  return runDNSQueryTestWith(domain, server, {});
}

}  // namespace quorvane::nethealth
