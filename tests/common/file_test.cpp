#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "common/file.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::common {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(ReadWholeFile, ReadsEveryByteOrTellsWhyNot) {
  const quorvane::testing::TempDir dir;
  const std::filesystem::path present = dir.Path() / "dados";
  const std::string bytes = std::string("linha\0binária\n", 15) + std::string(200000, 'x');
  std::ofstream(present, std::ios::binary) << bytes;

  auto [text, err] = ReadWholeFile(present);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(text, bytes);

  const std::filesystem::path missing = dir.Path() / "nada";
  auto [none, missingErr] = ReadWholeFile(missing);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(missingErr.Message(), "open " + missing.string() + ": No such file or directory");
  EXPECT_TRUE(missingErr.Is(ErrorKind::NotFound));

  auto [directory, dirErr] = ReadWholeFile(dir.Path());
  EXPECT_EQ(dirErr.Message(), "read " + dir.Path().string() + ": Is a directory");
  EXPECT_EQ(dirErr.Kind(), ErrorKind::Failure);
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
  EXPECT_FALSE(isOpen(raw));

  UniqueFd released(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int kept = released.Release();
  released = UniqueFd();
  EXPECT_TRUE(isOpen(kept));
  EXPECT_EQ(UniqueFd(kept).Close(), 0);
  EXPECT_FALSE(isOpen(kept));
}

}  // namespace
}  // namespace quorvane::common
