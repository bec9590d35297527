#pragma once

#include <string>

#include "common/file.hpp"

namespace quorvane::common {

// Files the process writes under a temporary name until a rename puts them in place. Their names
// are kept, so that a client ending on a signal removes those it would otherwise leave behind.

// mkostemp with O_CLOEXEC: the template's last six characters ("XXXXXX") become the name, which is
// recorded. Nothing is made once RemoveTemporaryFiles has run (errno ECANCELED).
UniqueFd CreateTemporaryFile(std::string& pathTemplate);

// rename(2), forgetting the temporary name once it no longer names the file; rename's result.
int RenameTemporaryFile(const std::string& temporary, const std::string& target);

// unlink(2), forgetting the name.
void RemoveTemporaryFile(const std::string& temporary);

// Forgets a name that someone else removed, which may since name another file.
void ForgetTemporaryFile(const std::string& temporary);

// For a process about to end: removes every recorded file and makes later creations fail.
void RemoveTemporaryFiles();

}  // namespace quorvane::common
