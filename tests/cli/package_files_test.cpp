// Whether a Debian package installed a file, asked of this machine's own dpkg.

#include "cli/package_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exec/exec.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

TEST(PackageFiles, DpkgsFilesUnderAnyOfTheirPathsAndNoOtherFile) {
  if (!platform::exec::LookPath("dpkg-query")) GTEST_SKIP() << "no dpkg here";
  // dpkg-query itself came with a package; dpkg names it /usr/bin/dpkg-query.
  const fs::path packaged = *platform::exec::LookPath("dpkg-query");
  const quorvane::testing::TempDir dir;
  const fs::path copy = dir.Path() / "dpkg-query";
  fs::copy_file(packaged, copy);
  // A link to the packaged file's folder: another path to the same file, as /bin is on a
  // merged /usr.
  fs::create_directory_symlink(fs::canonical(packaged).parent_path(), dir.Path() / "bin");
  const fs::path wildcards = dir.Path() / "dpkg-que[r]y*";
  quorvane::testing::WriteFile(wildcards, "");

  struct Case {
    std::string Name;
    fs::path File;
    bool Installed;
  };
  const std::vector<Case> cases = {
      {"a package's file", packaged, true},
      {"the same file through a linked folder", dir.Path() / "bin" / "dpkg-query", true},
      {"a copy elsewhere is the user's", copy, false},
      {"a name with wildcards matches only itself", wildcards, false},
      {"a file that does not exist", dir.Path() / "missing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(installedByPackage(c.File), c.Installed) << c.Name;
}

}  // namespace
}  // namespace quorvane::cli
