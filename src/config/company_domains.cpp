/*
 * Matches hosts to domains by case-sensitive suffix; the first match in list order wins.
 */
#include "config/config.hpp"

namespace quorvane::config {

bool IsUnderDomain(std::string_view host, std::string_view domain) {
  // The dot test keeps "myexample.com" out of "example.com"; the size test before it keeps the
  // index in range.
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

const CompanyDomain* CompanyDomainOf(const std::vector<CompanyDomain>& domains, std::string_view host) {
  for (const CompanyDomain& domain : domains) {
    if (IsUnderDomain(host, domain.Domain)) return &domain;
  }
  return nullptr;
}

}  // namespace quorvane::config
