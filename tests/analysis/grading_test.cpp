/*
 * Pins the label texts byte by byte and checks the two threshold graders and the choice of the
 * worse label. Values are taken on, just below and far from the limits.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/labels.hpp"

namespace quorvane::analysis {
namespace {

TEST(Grading, LabelsCarryTheVariationSelector) {
  // EF B8 8F is the selector. It follows the warning, info and circle signs but not the check mark
  // and the cross. Written as bytes, a lost selector shows up that an editor might hide.
  EXPECT_EQ(std::string(kWarning), "\xE2\x9A\xA0\xEF\xB8\x8F Aten\xC3\xA7\xC3\xA3o");
  EXPECT_EQ(std::string(kInfo), "\xE2\x84\xB9\xEF\xB8\x8F Info");
  EXPECT_EQ(std::string(kUnreachable), "\xE2\x9A\xAA\xEF\xB8\x8F Inacess\xC3\xADvel");
  EXPECT_EQ(std::string(kDivergence), "\xE2\x9A\xA0\xEF\xB8\x8F Diverg\xC3\xAAncia");
  EXPECT_EQ(std::string(kGood), "\xE2\x9C\x85 Bom");
  EXPECT_EQ(std::string(kBad), "\xE2\x9D\x8C Ruim");
  EXPECT_EQ(std::string(kReachable), "\xE2\x9C\x85 Acess\xC3\xADvel");
}

TEST(Grading, ThresholdsIncludeEquality) {
  struct Case {
    double value;
    std::string_view lowerIsBetter;   // warn 20, bad 50
    std::string_view higherIsBetter;  // warn 20, bad 10
  };
  // Equality goes opposite ways: where lower is better, 20 is already a warning; where higher is
  // better, 20 is still good and 10 still a warning.
  const std::vector<Case> cases = {
      {0, kGood, kBad},      {9.99, kGood, kBad},      {10, kGood, kWarning}, {19.99, kGood, kWarning},
      {20, kWarning, kGood}, {49.99, kWarning, kGood}, {50, kBad, kGood},     {1e9, kBad, kGood},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getStatus(c.value, 20, 50), c.lowerIsBetter) << c.value;
    EXPECT_EQ(getStatusHigherIsBetter(c.value, 20, 10), c.higherIsBetter) << c.value;
  }
}

TEST(Grading, WorseOfTwoTreatsInfoAndEmptyAsGood) {
  struct Case {
    std::string_view a, b, worse;
  };
  const std::vector<Case> cases = {
      {kGood, kGood, kGood},       {kGood, kWarning, kWarning},
      {kWarning, kBad, kBad},      {kBad, kGood, kBad},
      {kInfo, kInfo, kGood},       {"", "", kGood},
      {kInfo, kWarning, kWarning}, {"", kBad, kBad},
      {kUnreachable, "", kGood},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getWorseStatus(c.a, c.b), c.worse) << c.a << " | " << c.b;
    // Swapped arguments must give the same label.
    EXPECT_EQ(getWorseStatus(c.b, c.a), c.worse) << c.b << " | " << c.a;
  }
}

}  // namespace
}  // namespace quorvane::analysis
