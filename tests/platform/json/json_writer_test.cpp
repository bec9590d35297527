/*
 * Pins down the exact text the JSON writer produces, since its readers may depend on every byte.
 * Scalars go through compact alone, while the record types describe themselves with JSONFields,
 * whose order is the order of the output. Encode is called where the indented form or the error
 * matters, and it returns a Result holding both a text and an error. The last test checks that a
 * value JSON cannot express leaves no partial text behind.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/time.hpp"
#include "platform/json/json.hpp"
#include "platform/json/json_compact.hpp"

namespace quorvane::platform::json {
namespace {

using std::chrono::nanoseconds;

TEST(JSONWriter, EscapesTextsLikeTheReportReaders) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // In the raw strings a backslash is an output character, while in the ordinary ones the compiler
  // turns the escape into the byte or letter. The control-character input passes its length
  // because it starts with a NUL, and the stray-byte literal is split so that the b is not read as
  // another hex digit.
  const std::vector<Case> cases = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other controls in lower-case hex", std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"delete goes out raw", "\x7f", "\"\x7f\""},
      {"html characters", "<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"url with ampersand", "https://x.example/?a=1&b=2", R"("https://x.example/?a=1\u0026b=2")"},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"accents, labels and emoji raw", "ação ✅ Bom ⚠️ Atenção 😀",
       "\"ação ✅ Bom ⚠️ Atenção 😀\""},
      {"stray byte",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"truncated sequence, one replacement per byte", "\xe2\x82", R"("\ufffd\ufffd")"},
      {"overlong form", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"surrogate half", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"continuation after valid rune", "é\x80", "\"é\\ufffd\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(c.in), c.want) << c.name;
  }
}

TEST(JSONWriter, WritesShortestFloats) {
  struct Case {
    double in;
    std::string want;
  };
  // Digits are the fewest that read back as the same double. The cases sit on both sides of the
  // switch to exponent form: 1e-6 is still written out and 1e-7 is not, 1e20 is written out and
  // 1e21 is not. Positive exponents carry a plus sign, exponents have no leading zeros, and
  // negative zero keeps its sign.
  const std::vector<Case> doubles = {
      {0, "0"},
      {-0.0, "-0"},
      {25, "25"},
      {100, "100"},
      {0.1, "0.1"},
      {-12.5, "-12.5"},
      {123.456, "123.456"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-6, "0.000001"},
      {1.234e-6, "0.000001234"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-9, "1.5e-9"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : doubles) {
    EXPECT_EQ(compact(c.in), c.want) << "double " << c.want;
  }

  // Floats need their own case type: held in a double, they would be written with the digits a
  // double needs.
  struct Case32 {
    float in;
    std::string want;
  };
  const std::vector<Case32> floats = {
      {0.1f, "0.1"},  // as float64 it would be 0.10000000149011612
      {100.0f, "100"}, {1.1f, "1.1"},       {100.0f / 3.0f, "33.333332"},     {16777216.0f, "16777216"},
      {1e-7f, "1e-7"}, {1e-6f, "0.000001"}, {3.4028235e38f, "3.4028235e+38"},
  };
  for (const Case32& c : floats) {
    EXPECT_EQ(compact(c.in), c.want) << "float " << c.want;
  }
}

TEST(JSONWriter, IntegersAndDurationsArePlainDecimals) {
  // The minimum is built by subtraction because 9223372036854775808 does not fit in a signed
  // 64-bit literal.
  EXPECT_EQ(compact(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(compact(std::int32_t{2147483647}), "2147483647");
  // A duration is written as its count of nanoseconds, so one and a half seconds gives 1500000000.
  EXPECT_EQ(compact(nanoseconds(1500000000)), "1500000000");
  EXPECT_EQ(compact(nanoseconds(-5)), "-5");
  EXPECT_EQ(compact(true), "true");
  EXPECT_EQ(compact(false), "false");
}

TEST(JSONWriter, WritesTimesInRFC3339WithNanoseconds) {
  struct Case {
    const char* name;
    common::Time in;
    std::string want;
  };
  // FromUnix takes seconds, nanoseconds, the offset in seconds and a zone name; the name does not
  // reach the output. An offset of 0 is written as Z, and 19800 as +05:30, which here moves
  // 22:13:20 on the 14th to 03:43:20 on the 15th. Trailing zeros of the fraction are dropped, so
  // 123456000 nanoseconds become .123456.
  const std::vector<Case> cases = {
      {"zero time", common::Time(), R"("0001-01-01T00:00:00Z")"},
      {"utc", common::Time::FromUnix(1700000000, 0, 0, "UTC"), R"("2023-11-14T22:13:20Z")"},
      {"three hours behind", common::Time::FromUnix(1700000000, 123456000, -3 * 3600, "-03"),
       R"("2023-11-14T19:13:20.123456-03:00")"},
      {"all nine digits", common::Time::FromUnix(1700000000, 1, 5 * 3600 + 30 * 60, "IST"),
       R"("2023-11-15T03:43:20.000000001+05:30")"},
      {"year 9999", common::Time::FromUnix(253402300799, 0, 0, "UTC"), R"("9999-12-31T23:59:59Z")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(c.in), c.want) << c.name;
  }
}

struct Entry {
  std::string Name;
  double Value = 0;

  static constexpr auto JSONFields() { return std::tuple{Field{"name", &Entry::Name}, Field{"value", &Entry::Value}}; }
};

// Separates absent from empty: an unset optional is written as null, while an optional holding an
// empty list gives [] and an empty map gives {}.
struct Shapes {
  std::optional<std::vector<std::int64_t>> NeverMade;
  std::optional<std::vector<std::int64_t>> MadeEmpty = std::vector<std::int64_t>{};
  std::vector<std::string> AlwaysThere;
  std::vector<Entry> Items;
  std::map<std::string, std::int64_t> Counts;
  std::optional<std::map<std::string, std::int64_t>> NullMap;
  std::map<std::string, std::vector<std::int64_t>> EmptyMap;
  Entry Nested;
  std::string hidden;  // not declared: never written

  static constexpr auto JSONFields() {
    return std::tuple{
        Field{"never_made", &Shapes::NeverMade},
        Field{"made_empty", &Shapes::MadeEmpty},
        Field{"always_there", &Shapes::AlwaysThere},
        Field{"items", &Shapes::Items},
        Field{"counts", &Shapes::Counts},
        Field{"null_map", &Shapes::NullMap},
        Field{"empty_map", &Shapes::EmptyMap},
        Field{"nested", &Shapes::Nested},
    };
  }
};

// Leaves NeverMade, NullMap and EmptyMap at their defaults so that the expected texts show the
// null and empty forms.
Shapes filledShapes() {
  Shapes s;
  s.AlwaysThere = {"x"};
  s.Items = {{"a", 1.5}, {"b", 0}};
  // Byte order: digits, upper case, lower case, then multi-byte letters.
  s.Counts = {{"b", 2}, {"a", 1}, {"B", 3}, {"é", 4}, {"9", 5}, {"10", 6}};
  s.Nested.Name = "n";
  // Both expected texts lack this value, so the tests fail if an undeclared member is ever
  // written.
  s.hidden = "secret";
  return s;
}

TEST(JSONWriter, CompactFormHasNoBlanks) {
  EXPECT_EQ(compact(filledShapes()),
            R"({"never_made":null,"made_empty":[],"always_there":["x"],)"
            R"("items":[{"name":"a","value":1.5},{"name":"b","value":0}],)"
            R"("counts":{"10":6,"9":5,"B":3,"a":1,"b":2,"é":4},"null_map":null,"empty_map":{},)"
            R"("nested":{"name":"n","value":0}})");
}

TEST(JSONWriter, IndentedFormMatchesTwoBlankIndentation) {
  Shapes s = filledShapes();
  s.Counts = {{"b", 2}, {"a", 1}};
  // Empty lists and maps stay on one line even here, and the text ends at the closing brace
  // without a line break.
  common::Result<std::string> r = Encode(s, Form::Indented);
  ASSERT_FALSE(r.Err);
  EXPECT_EQ(r.Value,
            "{\n"
            "  \"never_made\": null,\n"
            "  \"made_empty\": [],\n"
            "  \"always_there\": [\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"name\": \"a\",\n"
            "      \"value\": 1.5\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"b\",\n"
            "      \"value\": 0\n"
            "    }\n"
            "  ],\n"
            "  \"counts\": {\n"
            "    \"a\": 1,\n"
            "    \"b\": 2\n"
            "  },\n"
            "  \"null_map\": null,\n"
            "  \"empty_map\": {},\n"
            "  \"nested\": {\n"
            "    \"name\": \"n\",\n"
            "    \"value\": 0\n"
            "  }\n"
            "}");
}

// The third argument of Field marks a member to be left out when empty: an empty text or list,
// zero, false, or an unset optional.
struct Optional {
  std::string Text;
  std::int64_t Count = 0;
  double Ratio = 0;
  float Small = 0;
  bool Flag = false;
  nanoseconds Took{0};
  std::vector<Optional> Children;
  std::optional<std::vector<std::string>> Maybe;
  std::string Kept;  // written even when empty

  static constexpr auto JSONFields() {
    return std::tuple{
        Field{"text", &Optional::Text, true},
        Field{"count", &Optional::Count, true},
        Field{"ratio", &Optional::Ratio, true},
        Field{"small", &Optional::Small, true},
        Field{"flag", &Optional::Flag, true},
        Field{"took", &Optional::Took, true},
        Field{"children", &Optional::Children, true},
        Field{"maybe", &Optional::Maybe, true},
        Field{"kept", &Optional::Kept},
    };
  }
};

TEST(JSONWriter, OmitsEmptyMembersOnlyWhenDeclared) {
  Optional empty;
  // An optional that holds an empty list is left out too, although without the mark it would be
  // written as [].
  empty.Maybe = std::vector<std::string>{};
  EXPECT_EQ(compact(empty), R"({"kept":""})");
  EXPECT_EQ(Encode(empty, Form::Indented).Value, "{\n  \"kept\": \"\"\n}");

  Optional full;
  full.Text = "t";
  full.Count = -1;
  full.Ratio = 0.5;
  full.Small = 2;
  full.Flag = true;
  full.Took = nanoseconds(7);
  // The list has one element, so it is written even though that child shows nothing but kept. The
  // child's unset Maybe also covers omission of an optional without a value.
  full.Children.push_back(Optional{});
  full.Maybe = std::vector<std::string>{"m"};
  EXPECT_EQ(compact(full), R"({"text":"t","count":-1,"ratio":0.5,"small":2,"flag":true,"took":7,)"
                           R"("children":[{"kept":""}],"maybe":["m"],"kept":""})");

  // A record whose members are all omitted stays on one line in the indented form.
  struct AllOmitted {
    std::string Only;
    static constexpr auto JSONFields() { return std::tuple{Field{"only", &AllOmitted::Only, true}}; }
  };
  EXPECT_EQ(Encode(std::vector<AllOmitted>{{}}, Form::Indented).Value, "[\n  {}\n]");
}

// Label comes before the members that can fail, so some output would already exist when the error
// is met.
struct Measured {
  std::string Label = "before";
  double Value = 0;
  common::Time When;

  static constexpr auto JSONFields() {
    return std::tuple{Field{"label", &Measured::Label}, Field{"value", &Measured::Value},
                      Field{"when", &Measured::When}};
  }
};

TEST(JSONWriter, UnwritableValuesFailTheWholeEncoding) {
  struct Case {
    const char* name;
    Measured in;
    std::string wantErr;
  };
  auto withValue = [](double v) {
    Measured m;
    m.Value = v;
    return m;
  };
  // Used with 253402300800, one second past the last moment of year 9999, which the time test
  // above still accepts.
  auto withTime = [](std::int64_t unixSeconds) {
    Measured m;
    m.When = common::Time::FromUnix(unixSeconds, 0, 0, "UTC");
    return m;
  };
  const std::string yearErr =
      "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of range "
      "[0,9999]";
  const std::vector<Case> cases = {
      {"NaN", withValue(std::nan("")), "json: unsupported value: NaN"},
      {"+Inf", withValue(std::numeric_limits<double>::infinity()), "json: unsupported value: +Inf"},
      {"-Inf", withValue(-std::numeric_limits<double>::infinity()), "json: unsupported value: -Inf"},
      {"year 10000", withTime(253402300800), yearErr},
  };
  for (const Case& c : cases) {
    for (Form form : {Form::Compact, Form::Indented}) {
      // A good record goes first, so the failure happens in the middle of the list, after a
      // complete element.
      common::Result<std::string> r = Encode(std::vector<Measured>{Measured{}, c.in}, form);
      ASSERT_TRUE(r.Err) << c.name;
      EXPECT_EQ(r.Err.Message(), c.wantErr) << c.name;
      // On failure the text must be empty, not cut off at the bad value.
      EXPECT_EQ(r.Value, "") << c.name;
    }
  }
  // A bare float reports the same error as a double inside a record.
  common::Result<std::string> nanFloat = Encode(std::numeric_limits<float>::quiet_NaN(), Form::Compact);
  EXPECT_EQ(nanFloat.Err.Message(), "json: unsupported value: NaN");
}

}  // namespace
}  // namespace quorvane::platform::json
