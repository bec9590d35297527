#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.hpp"

namespace quorvane::common {
namespace {

TEST(TerminalText, ReplacesWhatATerminalWouldObey) {
  const std::string R(kReplacementCharacter);
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      // Clean text of every script the report shows comes back as it was.
      {"Portal de Serviços ✅ Bom ⚠️ Atenção 📂 漢字 e\u0301",
       "Portal de Serviços ✅ Bom ⚠️ Atenção 📂 漢字 e\u0301"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // a replacement character stays one
      // Escape sequences lose their ESC: clearing the screen, colours, moving the cursor, a title.
      {"\x1b[2J\x1b[31mID\x1b[0m", R + "[2J" + R + "[31mID" + R + "[0m"},
      {"\x1b]0;título\x07", R + "]0;título" + R},
      // Line breaks and tabs would start lines and columns of their own.
      {"a\nb\tc", "a" + R + "b" + R + "c"},
      {"linha\r\nfalsa", "linha" + R + R + "falsa"},
      // Every other C0 control, NUL among them, and DEL: one replacement each.
      {std::string("\x00\x01\x08\x0b\x0c\x1f\x7f", 7), R + R + R + R + R + R + R},
      // C1 controls written as UTF-8 (U+0080, U+009B as CSI, U+009F); U+00A0 is printable.
      {"\u0080\u009b2J\u009f\u00a0", R + R + "2J" + R + "\u00a0"},
      // Bytes that are not UTF-8: a lone C1 byte, a cut sequence, an overlong slash, a surrogate.
      {"a\x9b"
       "b\xE2\x82\xC0\xAF\xED\xA0\x80",
       "a" + R + "b" + R + R + R + R + R + R + R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace quorvane::common
