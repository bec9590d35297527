#include "common/temporary_names.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace quorvane::common {
namespace {

// Every change of a name happens under the lock together with the record, so that the removal at
// the end never misses a file just made nor deletes one a rename has just put in place.
struct TemporaryNames {
  std::mutex Lock;
  std::set<std::string> Names;
  bool Ended = false;
};

TemporaryNames& temporaryNames() {
  static TemporaryNames names;
  return names;
}

}  // namespace

UniqueFd CreateTemporaryFile(std::string& pathTemplate) {
  TemporaryNames& names = temporaryNames();
  const std::lock_guard lock(names.Lock);
  if (names.Ended) {
    errno = ECANCELED;
    return UniqueFd();
  }
  UniqueFd fd(::mkostemp(pathTemplate.data(), O_CLOEXEC));
  if (fd) names.Names.insert(pathTemplate);
  return fd;
}

int RenameTemporaryFile(const std::string& temporary, const std::string& target) {
  TemporaryNames& names = temporaryNames();
  const std::lock_guard lock(names.Lock);
  const int result = std::rename(temporary.c_str(), target.c_str());
  if (result == 0) names.Names.erase(temporary);
  return result;
}

void RemoveTemporaryFile(const std::string& temporary) {
  TemporaryNames& names = temporaryNames();
  const std::lock_guard lock(names.Lock);
  ::unlink(temporary.c_str());
  names.Names.erase(temporary);
}

void ForgetTemporaryFile(const std::string& temporary) {
  TemporaryNames& names = temporaryNames();
  const std::lock_guard lock(names.Lock);
  names.Names.erase(temporary);
}

void RemoveTemporaryFiles() {
  TemporaryNames& names = temporaryNames();
  const std::lock_guard lock(names.Lock);
  names.Ended = true;
  for (const std::string& name : names.Names) ::unlink(name.c_str());
  names.Names.clear();
}

}  // namespace quorvane::common
