/*
 * Checks reading a file whole, with and without a size limit, and the passing of a file descriptor
 * from owner to owner. Reads are compared with known bytes or, on failure, with the exact message
 * and error kind. Descriptors are checked by asking the system whether the number is still open.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/file.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::common {
namespace {

// F_GETFD changes nothing and fails on a number that isn't an open descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(ReadWholeFile, ReadsEveryByteOrTellsWhyNot) {
  const quorvane::testing::TempDir dir;
  const std::filesystem::path present = dir.Path() / "dados";
  // The explicit length of 15 keeps the zero byte and what follows it; without it the string would
  // stop after "linha".
  const std::string bytes = std::string("linha\0binária\n", 15) + std::string(200000, 'x');
  // The temporary stream is closed at the end of this statement, so all bytes are in the file
  // before it is read.
  std::ofstream(present, std::ios::binary) << bytes;

  auto [text, err] = ReadWholeFile(present);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(text, bytes);

  const std::filesystem::path missing = dir.Path() / "nada";
  auto [none, missingErr] = ReadWholeFile(missing);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(missingErr.Message(), "open " + missing.string() + ": No such file or directory");
  EXPECT_TRUE(missingErr.Is(ErrorKind::NotFound));

  // A directory can be opened but not read, hence "read" in the message where the missing file has
  // "open".
  auto [directory, dirErr] = ReadWholeFile(dir.Path());
  EXPECT_EQ(dirErr.Message(), "read " + dir.Path().string() + ": Is a directory");
  EXPECT_EQ(dirErr.Kind(), ErrorKind::Failure);
}

TEST(ReadWholeFile, StopsOneByteBeyondTheLimit) {
  const quorvane::testing::TempDir dir;
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::size_t limit;
    std::string want;  // the text, when it is read
  };
  const std::filesystem::path sparse = dir.Path() / "esparso";
  // A hole of 2 GiB: no disk, and nothing to read but zeros.
  std::ofstream(sparse).close();
  std::filesystem::resize_file(sparse, std::uintmax_t{2} << 30);
  const std::filesystem::path small = dir.Path() / "pequeno";
  std::ofstream(small, std::ios::binary) << std::string(70000, 'x');
  const std::vector<Case> cases = {
      {"exactly the limit", small, 70000, std::string(70000, 'x')},
      {"one byte more than the limit", small, 69999, ""},
      {"a limit of nothing", small, 0, ""},
      {"a device that never ends", "/dev/zero", 16 << 20, ""},
      {"a huge sparse file", sparse, 16 << 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [text, err] = ReadWholeFile(c.path, c.limit);
    // An empty expected text marks a case that must be refused.
    if (!c.want.empty()) {
      ASSERT_FALSE(err) << err.Message();
      EXPECT_EQ(text, c.want);
      continue;
    }
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(err.Is(ErrorKind::TooLarge));
    EXPECT_TRUE(err.Message().starts_with("read " + c.path.string() + ": arquivo grande demais (mais de "))
        << err.Message();
  }
  // A limit of whole mebibytes is shown in MiB, a small one such as 100 in bytes.
  EXPECT_EQ(ReadWholeFile("/dev/zero", 16 << 20).Err.Message(),
            "read /dev/zero: arquivo grande demais (mais de 16 MiB)");
  EXPECT_EQ(ReadWholeFile(small, 100).Err.Message(),
            "read " + small.string() + ": arquivo grande demais (mais de 100 bytes)");
}

TEST(UniqueFd, ClosesOnceWhoeverOwnsItLast) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(raw));
  }
  // Nothing may open a file between the end of the block and this check: the system could hand out
  // the same number again.
  EXPECT_FALSE(isOpen(raw));

  UniqueFd released(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // After Release the number belongs to the caller, so assigning an empty owner must leave it
  // open. A new owner then closes it.
  const int kept = released.Release();
  released = UniqueFd();
  EXPECT_TRUE(isOpen(kept));
  EXPECT_EQ(UniqueFd(kept).Close(), 0);
  EXPECT_FALSE(isOpen(kept));
}

}  // namespace
}  // namespace quorvane::common
