// Whether dpkg's file list of the client's package names the running executable.

#include "cli/package_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

TEST(PackageFiles, TheListNamesTheExecutableUnderAnyOfItsPaths) {
  const quorvane::testing::TempDir dir;
  const fs::path usrBin = dir.Path() / "usr" / "bin";
  fs::create_directories(usrBin);
  const fs::path executable = usrBin / "quorvane-cli";
  quorvane::testing::WriteFile(executable, "binário");
  // A merged /usr: /bin is a link to usr/bin, and either path names the same file.
  fs::create_directory_symlink("usr/bin", dir.Path() / "bin");
  const std::string listed = executable.string();

  struct Case {
    std::string Name;
    std::string List;  // "" for no list file at all
    fs::path File;
    bool Listed;
  };
  const std::vector<Case> cases = {
      {"listed as it runs", "/.\n/usr\n" + listed + "\n/usr/share/man/man1/quorvane-cli.1.gz\n", executable, true},
      {"listed under /usr, run through /bin", listed + "\n", dir.Path() / "bin" / "quorvane-cli", true},
      {"a copy elsewhere is the user's", listed + "\n", dir.Path() / "quorvane-cli", false},
      {"another file of the same name", (dir.Path() / "opt" / "quorvane-cli").string() + "\n", executable, false},
      {"no final newline", listed, executable, true},
      {"an empty list", "\n", executable, false},
      {"no package installed", "", executable, false},
  };
  for (const Case& c : cases) {
    const fs::path list = dir.Path() / "quorvane-cli.list";
    fs::remove(list);
    if (!c.List.empty()) quorvane::testing::WriteFile(list, c.List);
    EXPECT_EQ(ListedInPackage(c.File, list), c.Listed) << c.Name;
  }
}

}  // namespace
}  // namespace quorvane::cli
