#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/time.hpp"
#include "platform/json/json.hpp"
#include "platform/json/json_compact.hpp"

namespace quorvane::platform::json {
namespace {

using std::chrono::nanoseconds;
using ::testing::HasSubstr;

struct Inner {
  std::string A;
  std::int64_t B = 0;

  static constexpr auto JSONFields() { return std::tuple{Field{"a", &Inner::A}, Field{"b", &Inner::B}}; }
};

// One member of every kind the reports use.
struct Sample {
  std::string Text;
  bool Flag = false;
  std::int64_t Count = 0;
  std::int32_t Small = 0;
  nanoseconds Elapsed{0};
  double Ratio = 0;
  float Percent = 0;
  common::Time When;
  std::optional<std::vector<std::string>> Names;
  std::vector<Inner> Items;
  std::optional<std::map<std::string, std::int64_t>> Counts;
  std::map<std::string, std::int64_t> Timings;
  Inner Nested;
  bool hidden = false;  // not declared: never read

  static constexpr auto JSONFields() {
    return std::tuple{
        Field{"text", &Sample::Text},       Field{"flag", &Sample::Flag},       Field{"count", &Sample::Count},
        Field{"small", &Sample::Small},     Field{"elapsed", &Sample::Elapsed}, Field{"ratio", &Sample::Ratio},
        Field{"percent", &Sample::Percent}, Field{"when", &Sample::When},       Field{"names", &Sample::Names},
        Field{"items", &Sample::Items},     Field{"counts", &Sample::Counts},   Field{"timings", &Sample::Timings},
        Field{"nested", &Sample::Nested},
    };
  }
};

// Two keys that differ only in case, and one that folds from non-ASCII letters.
struct CaseKeys {
  std::string Lower;
  std::string Upper;
  std::string Status;
  std::string Kind;

  static constexpr auto JSONFields() {
    return std::tuple{Field{"ab", &CaseKeys::Lower}, Field{"AB", &CaseKeys::Upper}, Field{"status", &CaseKeys::Status},
                      Field{"kind", &CaseKeys::Kind}};
  }
};

TEST(JSONReader, AcceptsOneObjectOrNullWithBlanksAround) {
  const std::vector<std::string> accepted = {"{}",
                                             "null",
                                             " \t\r\n{} \n",
                                             "\n null\t",
                                             R"({"text":"x"})",
                                             R"({"other":1e400,"more":[-1e400,)" + std::string(400, '9') + "]}"};
  for (const std::string& text : accepted) {
    Sample s;
    EXPECT_FALSE(Decode(text, s)) << text;
  }
}

TEST(JSONReader, RefusesAnythingButOneObjectOrNull) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"blanks only", "  \n"},
      {"array", "[]"},
      {"string", R"("x")"},
      {"number", "12"},
      {"boolean", "true"},
      {"trailing word", "{} x"},
      {"second object", "{}{}"},
      {"trailing comma", R"({"text":"x",})"},
      {"comment", "{} // note"},
      {"unclosed", R"({"text":"x")"},
      {"byte order mark", "\xEF\xBB\xBF{}"},
      {"bad byte outside strings", "{\xff}"},
      {"single quotes", "{'text':'x'}"},
      {"NUL after the value", std::string("{}\0garbage", 10)},
      {"NUL between members", std::string("{\"text\":\"x\"\0,\"flag\":true}", 23)},
      {"NUL alone", std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    Sample s;
    common::Error err = Decode(c.text, s);
    EXPECT_TRUE(err) << c.name;
    EXPECT_THAT(err.Message(), ::testing::StartsWith("json: ")) << c.name;
  }
}

TEST(JSONReader, ReadsEveryKindOfValue) {
  Sample s;
  const common::Error err = Decode(R"({
    "text": "a\u00e7\u00e3o \ud83d\ude00 \"q\"", "flag": true, "count": -9223372036854775808,
    "small": -2147483648, "elapsed": 1500000000, "ratio": 3, "percent": 0.1,
    "when": "2023-11-14T19:13:20.123456789-03:00", "names": ["x", "y"],
    "items": [{"a": "i", "b": 7}, null], "counts": {"200": 3, "500": 1},
    "timings": {"z": 1, "a": 2}, "nested": {"a": "n", "b": 9}})",
                                   s);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(s.Text, "ação 😀 \"q\"");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Count, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(s.Small, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(s.Elapsed, std::chrono::milliseconds(1500));
  EXPECT_EQ(s.Ratio, 3.0);
  EXPECT_EQ(s.Percent, 0.1f);
  EXPECT_EQ(s.When.RFC3339Nano(), "2023-11-14T19:13:20.123456789-03:00");
  EXPECT_EQ(s.Names, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(s.Items[0].A, "i");
  EXPECT_EQ(s.Items[0].B, 7);
  EXPECT_EQ(s.Items[1].A, "");  // null element stays empty
  EXPECT_EQ(s.Counts, (std::map<std::string, std::int64_t>{{"200", 3}, {"500", 1}}));
  EXPECT_EQ(s.Timings, (std::map<std::string, std::int64_t>{{"a", 2}, {"z", 1}}));
  EXPECT_EQ(s.Nested.A, "n");
  EXPECT_EQ(s.Nested.B, 9);
}

TEST(JSONReader, ValueOfTheWrongKindFailsTheWholeText) {
  struct Case {
    std::string member;
    std::string wantMessage;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {R"("count": "12")", "json: cannot unmarshal string into field count of type int64"},
      {R"("count": 12.5)", "json: cannot unmarshal number 12.5 into field count of type int64"},
      {R"("count": 12.0)", "cannot unmarshal number 12.0 into field count"},
      {R"("count": 1e2)", "cannot unmarshal number 1e2 into field count"},
      {R"("count": 9223372036854775808)", "number 9223372036854775808 into field count of type int64"},
      {R"("count": -9223372036854775809)", "number -9223372036854775809 into field count"},
      {R"("count": 99999999999999999999999)", "into field count of type int64"},
      {R"("count": 9223372036854775807)", ""},
      {R"("count": -0)", ""},
      {R"("count": true)", "cannot unmarshal bool into field count of type int64"},
      {R"("small": 2147483648)", "number 2147483648 into field small of type int32"},
      {R"("small": -2147483649)", "into field small of type int32"},
      {R"("small": 2147483647)", ""},
      {R"("elapsed": 1.5)", "number 1.5 into field elapsed of type time.Duration"},
      {R"("elapsed": "1s")", "string into field elapsed of type time.Duration"},
      {R"("ratio": "1.5")", "string into field ratio of type float64"},
      {R"("ratio": 1e308)", ""},
      {R"("ratio": 1e-400)", ""},
      {R"("ratio": 1e400)", "number 1e400 into field ratio of type float64"},
      {R"("ratio": -1e400)", "number -1e400 into field ratio of type float64"},
      {R"("count": 1e400)", "number 1e400 into field count of type int64"},
      {R"("percent": 1e400)", "number 1e400 into field percent of type float32"},
      {R"("percent": 1e39)", "number 1e39 into field percent of type float32"},
      {R"("percent": 3.4028235e38)", ""},
      {R"("percent": 1e-50)", ""},
      {R"("flag": 1)", "number 1 into field flag of type bool"},
      {R"("flag": "true")", "string into field flag of type bool"},
      {R"("text": 5)", "number 5 into field text of type string"},
      {R"("text": ["a"])", "array into field text of type string"},
      {R"("when": "14/11/2023")", R"(cannot parse "14/11/2023" as an RFC 3339 time in field when)"},
      {R"("when": "2023-11-14 19:13:20Z")", "as an RFC 3339 time"},
      {R"("when": "2023-02-30T00:00:00Z")", "as an RFC 3339 time"},
      {R"("when": 1700000000)", "number 1700000000 into field when of type time.Time"},
      {R"("names": {"a": "b"})", "object into field names of type []string"},
      {R"("names": [1])", "number 1 into field names of type string"},
      {R"("items": {})", "object into field items of type []object"},
      {R"("items": [[]])", "array into field items of type object"},
      {R"("items": [{"b": "x"}])", "string into field items.b of type int64"},
      {R"("nested": [])", "array into field nested of type object"},
      {R"("nested": {"b": 1.5})", "number 1.5 into field nested.b of type int64"},
      {R"("counts": {"200": "3"})", "string into field counts of type int64"},
      {R"("counts": [])", "array into field counts of type map[string]int64"},
      {R"("timings": {"a": 1.5})", "number 1.5 into field timings of type int64"},
  };
  for (const Case& c : cases) {
    Sample s;
    const common::Error err = Decode("{" + c.member + "}", s);
    if (c.wantMessage.empty()) {
      EXPECT_FALSE(err) << c.member << ": " << err.Message();
    } else {
      EXPECT_THAT(err.Message(), HasSubstr(c.wantMessage)) << c.member;
    }
  }
}

TEST(JSONReader, TopLevelValueOfTheWrongKindIsNamed) {
  Sample s;
  EXPECT_EQ(Decode("[1]", s).Message(), "json: cannot unmarshal array into value of type object");
  EXPECT_EQ(Decode(R"("x")", s).Message(), "json: cannot unmarshal string into value of type object");
}

TEST(JSONReader, NullEmptiesEveryField) {
  Sample s;
  s.Text = "kept";
  s.Flag = true;
  s.Count = 5;
  s.Elapsed = nanoseconds(5);
  s.Percent = 1.5f;
  s.When = common::Time::FromUnix(1700000000, 0, 0, "UTC");
  s.Names = std::vector<std::string>{"x"};
  s.Items = {{"i", 1}};
  s.Counts = std::map<std::string, std::int64_t>{{"a", 1}};
  s.Timings = {{"a", 1}};
  s.Nested = {"n", 2};
  const std::string nulls = R"({"text":null,"flag":null,"count":null,"elapsed":null,"percent":null,)"
                            R"("when":null,"names":null,"items":null,"counts":null,"timings":null,)"
                            R"("nested":null})";
  ASSERT_FALSE(Decode(nulls, s));
  EXPECT_EQ(compact(s), compact(Sample{}));
  EXPECT_EQ(s.Names, std::nullopt);
  EXPECT_EQ(s.Counts, std::nullopt);
}

TEST(JSONReader, EmptyListAndMapExistAndAbsentMembersStayEmpty) {
  Sample s;
  ASSERT_FALSE(Decode(R"({"names":[],"counts":{},"other":{"names":["x"]}})", s));
  EXPECT_EQ(s.Names, std::vector<std::string>{});
  EXPECT_EQ(s.Counts, (std::map<std::string, std::int64_t>{}));
  EXPECT_EQ(compact(s), R"({"text":"","flag":false,"count":0,"small":0,"elapsed":0,"ratio":0,)"
                        R"("percent":0,"when":"0001-01-01T00:00:00Z","names":[],"items":[],)"
                        R"("counts":{},"timings":{},"nested":{"a":"","b":0}})");
}

TEST(JSONReader, UndeclaredMemberIsNeverRead) {
  Sample s;
  ASSERT_FALSE(Decode(R"({"hidden":true,"Hidden":true})", s));
  EXPECT_FALSE(s.hidden);
}

TEST(JSONReader, KeysMatchExactlyFirstThenIgnoringCase) {
  struct Case {
    std::string text;
    CaseKeys want;
  };
  const std::vector<Case> cases = {
      {R"({"ab":"1","AB":"2"})", {"1", "2", "", ""}},
      {R"({"Ab":"1"})", {"1", "", "", ""}},  // the first field that folds equal
      {R"({"aB":"1","AB":"2"})", {"1", "2", "", ""}},
      {R"({"STATUS":"s","Kind":"k"})", {"", "", "s", "k"}},
      {"{\"\u017Ftatus\":\"s\"}", {"", "", "s", ""}},  // long s folds to S
      {"{\"\u212Aind\":\"k\"}", {"", "", "", "k"}},    // Kelvin sign folds to K
      {"{\"st\u00E4tus\":\"s\"}", {"", "", "", ""}},   // a different letter
      {R"({"stat":"s","status_":"s","unknown":{"ab":"x"}})", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    CaseKeys got;
    ASSERT_FALSE(Decode(c.text, got)) << c.text;
    EXPECT_EQ(std::tie(got.Lower, got.Upper, got.Status, got.Kind),
              std::tie(c.want.Lower, c.want.Upper, c.want.Status, c.want.Kind))
        << c.text;
  }
}

TEST(JSONReader, LaterMembersOverwriteEarlierOnes) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // compact encoding of the result
  };
  const std::vector<Case> cases = {
      {"repeated key", R"({"a":"1","a":"2"})", R"({"a":"2","b":0})"},
      {"the later spelling wins", R"({"A":"1","a":"2","A":"3"})", R"({"a":"3","b":0})"},
      {"exact then folded", R"({"a":"1","A":"2"})", R"({"a":"2","b":0})"},
      {"null empties", R"({"b":4,"B":null})", R"({"a":"","b":0})"},
  };
  for (const Case& c : cases) {
    Inner got;
    ASSERT_FALSE(Decode(c.text, got)) << c.name;
    EXPECT_EQ(compact(got), c.want) << c.name;
  }
}

TEST(JSONReader, RepeatedContainersAreReplacedWhole) {
  Sample s;
  ASSERT_FALSE(Decode(R"({"nested":{"a":"x"},"nested":{"b":2},)"
                      R"("counts":{"a":1,"b":2},"counts":{"b":3,"c":4},)"
                      R"("items":[{"a":"p","b":1},{"a":"q"}],"items":[{"b":5}],)"
                      R"("names":["x"],"names":null})",
                      s));
  EXPECT_EQ(s.Nested.A, "");
  EXPECT_EQ(s.Nested.B, 2);
  EXPECT_EQ(s.Counts, (std::map<std::string, std::int64_t>{{"b", 3}, {"c", 4}}));
  ASSERT_EQ(s.Items.size(), 1u);
  EXPECT_EQ(s.Items[0].A, "");
  EXPECT_EQ(s.Items[0].B, 5);
  EXPECT_EQ(s.Names, std::nullopt);
}

std::string nested(int depth, std::string_view inside = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inside) +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JSONReader, RefusesDeepNestingBeforeParsing) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"at the limit", R"({"other":)" + nested(kMaxDepth - 1) + "}", true},
      {"one level beyond", R"({"other":)" + nested(kMaxDepth) + "}", false},
      {"far beyond, unclosed", "{\"other\":" + std::string(1'000'000, '['), false},
      {"far beyond in objects",
       "{" +
           [] {
             std::string s;
             for (int i = 0; i < 100'000; ++i) s += "\"k\":{";
             return s;
           }(),
       false},
      {"brackets inside a string do not count", R"({"text":")" + nested(10'000) + R"("})", true},
      {"escaped quote keeps the string open", R"({"text":"\")" + nested(10'000) + R"("})", true},
  };
  for (const Case& c : cases) {
    Sample s;
    const common::Error err = Decode(c.text, s);
    EXPECT_EQ(!err, c.accepted) << c.name << ": " << err.Message();
    if (!c.accepted) {
      EXPECT_THAT(err.Message(), HasSubstr("json: ")) << c.name;
    }
  }
  Sample s;
  EXPECT_THAT(Decode(R"({"other":)" + nested(kMaxDepth) + "}", s).Message(), HasSubstr("nesting deeper than 10240"));
}

// "[v,v,...]" with the list itself and `count` elements.
std::string listOf(std::size_t count, std::string_view element) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += element;
  }
  return text + "]";
}

TEST(JSONReader, RefusesTooManyValuesBeforeParsing) {
  constexpr auto kMax = static_cast<std::size_t>(kMaxValues);
  struct Case {
    const char* name;
    std::string other;  // the value of an unknown member, which the whole document counts with
    bool accepted;
  };
  // The document, its member "other" and its list take three values.
  const std::vector<Case> cases = {
      {"at the limit", listOf(kMax - 3, "0"), true},
      {"one beyond in numbers", listOf(kMax - 2, "0"), false},
      {"beyond in objects", listOf(kMax, "{}"), false},
      {"beyond in literals", listOf(kMax, "null"), false},
      {"keys count", "{" + listOf(kMax / 2, R"("k":true)").substr(1, kMax / 2 * 9 - 1) + "}", false},
      {"a string's brackets and commas do not count", '"' + std::string(kMax, '[') + listOf(kMax, "0") + '"', true},
  };
  for (const Case& c : cases) {
    Sample s;
    const common::Error err = Decode(R"({"other":)" + c.other + "}", s);
    EXPECT_EQ(!err, c.accepted) << c.name << ": " << err.Message();
    if (!c.accepted) {
      EXPECT_EQ(err.Message(), "json: more than 100000 values") << c.name;
    }
  }
}

TEST(JSONReader, ReplacesInvalidUTF8AndLoneSurrogatesInStrings) {
  struct Case {
    const char* name;
    std::string text;  // the member "text" holds this JSON string literal
    std::string want;
  };
  const std::vector<Case> cases = {
      {"stray byte",
       "\"a\xff"
       "b\"",
       "a\uFFFDb"},
      {"one replacement per byte", "\"\xe2\x82\"", "\uFFFD\uFFFD"},
      {"overlong form", "\"\xc0\xaf\"", "\uFFFD\uFFFD"},
      {"encoded surrogate", "\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},
      {"valid runes untouched", "\"ação ✅\"", "ação ✅"},
      {"lone high surrogate escape", R"("a\ud800b")", "a\uFFFDb"},
      {"lone low surrogate escape", R"("\udc00")", "\uFFFD"},
      {"high surrogate before a letter escape", R"("\ud800\u0041")", "\uFFFDA"},
      {"two high surrogates then a low one", R"("\ud83d\ud83d\ude00")", "\uFFFD😀"},
      {"surrogate pair", R"("\ud83d\ude00")", "😀"},
  };
  for (const Case& c : cases) {
    Sample s;
    const common::Error err = Decode(R"({"text":)" + c.text + "}", s);
    ASSERT_FALSE(err) << c.name << ": " << err.Message();
    EXPECT_EQ(s.Text, c.want) << c.name;
  }
  // A key spoilt the same way matches no field.
  Sample s;
  ASSERT_FALSE(Decode("{\"te\xffxt\":\"x\"}", s));
  EXPECT_EQ(s.Text, "");
}

// A record holding a list of its own kind, with members on both sides of that list.
struct Branch {
  std::string Name;
  std::vector<Branch> Kids;
  std::int64_t Weight = 0;

  static constexpr auto JSONFields() {
    return std::tuple{Field{"name", &Branch::Name}, Field{"kids", &Branch::Kids, true},
                      Field{"weight", &Branch::Weight, true}};
  }
};

TEST(JSONReader, TreesReadLikeRecordsLevelByLevel) {
  struct Case {
    std::string text;
    std::string want;  // the tree written back, or the error
  };
  const std::vector<Case> cases = {
      {R"({"name":"a","kids":[{"name":"b","kids":[null,{"weight":2}]}],"weight":1})",
       R"({"name":"a","kids":[{"name":"b","kids":[{"name":""},{"name":"","weight":2}]}],"weight":1})"},
      {R"({"kids":[{"name":"x"}],"KIDS":[{"name":"y"}],"kids":null})", R"({"name":""})"},
      {R"({"kids":[{"name":"x"}],"kids":[{"name":"y"}]})", R"({"name":"","kids":[{"name":"y"}]})"},
      // The first fault in text order is the one named, however deep, even in a list a later
      // member replaces.
      {R"({"kids":[{"kids":[{"weight":"deep"}]}],"weight":"top"})",
       "json: cannot unmarshal string into field kids.kids.weight of type int64"},
      {R"({"kids":[{"weight":"x"}],"kids":[]})", "json: cannot unmarshal string into field kids.weight of type int64"},
      {R"({"kids":[{"kids":{}}]})", "json: cannot unmarshal object into field kids.kids of type []object"},
      {R"({"kids":[{},1]})", "json: cannot unmarshal number 1 into field kids of type object"},
      {R"([])", "json: cannot unmarshal array into value of type object"},
  };
  for (const Case& c : cases) {
    Branch tree;
    const common::Error err = Decode(c.text, tree);
    EXPECT_EQ(err ? err.Message() : Encode(tree, Form::Compact).Value, c.want) << c.text;
  }
}

TEST(JSONReader, DeepestTreeTheReaderAcceptsIsReadAndWrittenWhole) {
  constexpr int kLevels = kMaxDepth / 2;
  std::string text;
  for (int i = 0; i < kLevels; ++i) text += R"({"name":"n","kids":[)";
  for (int i = 0; i < kLevels; ++i) text += "]}";
  Branch tree;
  ASSERT_FALSE(Decode(text, tree));
  int depth = 1;
  for (const Branch* level = &tree; !level->Kids.empty(); level = &level->Kids.front()) ++depth;
  EXPECT_EQ(depth, kLevels);
  // The innermost empty list is the only member the writer leaves out.
  EXPECT_EQ(Encode(tree, Form::Compact).Value.size(), text.size() - std::string_view(R"(,"kids":[])").size());
}

TEST(JSONReader, DecodingWhatTheWriterWroteGivesTheSameText) {
  Sample s;
  s.Text = "<a> & \"b\"\n\u2028 \x01 ✅";
  s.Flag = true;
  s.Count = std::numeric_limits<std::int64_t>::max();
  s.Small = std::numeric_limits<std::int32_t>::min();
  s.Elapsed = nanoseconds(-1);
  s.Ratio = 1.2345678901234568e20;
  s.Percent = 16777217.0f;
  s.When = common::Time::FromUnix(1700000000, 1, 5 * 3600 + 1800, "");
  s.Names = std::vector<std::string>{};
  s.Items = {{"x", 1}, {}};
  s.Timings = {{"b", 2}, {"a", -1}};
  for (const double ratio : {0.1, 1e-7, 1.5e21, 5e-324, 1.7976931348623157e308}) {
    for (const float percent : {0.1f, 1e-7f, 3.4028235e38f, 1e-45f, 33.333332f}) {
      s.Ratio = ratio;
      s.Percent = percent;
      for (const Form form : {Form::Indented, Form::Compact}) {
        const std::string written = Encode(s, form).Value;
        Sample read;
        ASSERT_FALSE(Decode(written, read)) << written;
        EXPECT_EQ(Encode(read, form).Value, written);
        EXPECT_EQ(read.Ratio, ratio);
        EXPECT_EQ(read.Percent, percent);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::platform::json
