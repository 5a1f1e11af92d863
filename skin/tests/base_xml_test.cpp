/*
 * Tests BaseXml, which reads the header of a language document and keeps the parsed tree for the
 * caller. ReadHeader is checked against a table of root and attribute cases. Parsing is checked
 * for failing with an error flag, a message and an offset, and for stopping at the first zero
 * byte. Further tests cover exact-case string attribute roles, RootNameIs with its fixed
 * three-byte skip, and the refusal of nesting deep enough to exhaust the stack.
 */
#include "skin/base_xml.h"

#include <string>

#include <gtest/gtest.h>

namespace skin {
namespace {

// The three UTF-8 byte-order mark bytes.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

TEST(BaseXml, ReadsTheHeaderByItsTable) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    LanguageHeader expected;
  };
  // Builds a LanguageHeader from its defaults and applies `change`, so each case states only the
  // fields that differ.
  auto header = [](auto change) {
    LanguageHeader h;
    change(h);
    return h;
  };
  // Every case is read with a minimum version of 100. Version 99 and the non-number "new", which
  // reads as 0, both fail while keeping the fields already read.
  const Case cases[] = {
      {"defaults without attributes", "<lang/>", true, LanguageHeader{}},
      {"root name is lowered", "<LANG skin_version='100'/>", true, LanguageHeader{}},
      {"attribute names ignore case",
       "<lang Language='Fran\xC3\xA7" "ais' SKIN_VERSION='120' Client_Version='2.0' LENG_ID='1036' Status='beta' RTL='TRUE'/>",
       true, header([](LanguageHeader& h) {
         // The two UTF-8 bytes of the source text arrive as one wide character.
         h.language = L"Fran\u00E7ais";
         h.skin_version = 120;
         h.client_version = L"2.0";
         h.language_id = 1036;
         h.status = L"beta";
         h.right_to_left = true;
       })},
      {"rtl is only the word true", "<lang rtl='1'/>", true, LanguageHeader{}},
      {"numbers read like atoi", "<lang skin_version=' 101abc' leng_id='-7x'/>", true,
       header([](LanguageHeader& h) { h.skin_version = 101, h.language_id = -7; })},
      {"unknown attributes ignored", "<lang colour='red'/>", true, LanguageHeader{}},
      {"too old, attributes read so far kept", "<lang language='Old' skin_version='99'/>", false,
       header([](LanguageHeader& h) { h.language = L"Old", h.skin_version = 99; })},
      {"not a number is version 0", "<lang skin_version='new'/>", false,
       header([](LanguageHeader& h) { h.skin_version = 0; })},
      {"other root", "<language/>", false, LanguageHeader{}},
      {"byte-order mark skipped", std::string(kBom) + "<lang/>", true, LanguageHeader{}},
      {"declaration and comment before the root", "<?xml version='1.0'?><!-- x --><lang/>", true,
       LanguageHeader{}},
      {"empty", "", false, LanguageHeader{}},
      {"no element", "<!-- only a comment -->", false, LanguageHeader{}},
  };
  // SCOPED_TRACE labels any failure with the case name. The fields are then compared one by one
  // against the expected header.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseXml xml;
    LanguageHeader got;
    // The fields are checked even when the read is expected to fail, so a failing read must still
    // leave them as the case lists.
    EXPECT_EQ(xml.ReadHeader(c.text, "lang", 100, got), c.ok);
    EXPECT_EQ(got.language, c.expected.language);
    EXPECT_EQ(got.skin_version, c.expected.skin_version);
    EXPECT_EQ(got.client_version, c.expected.client_version);
    EXPECT_EQ(got.language_id, c.expected.language_id);
    EXPECT_EQ(got.status, c.expected.status);
    EXPECT_EQ(got.right_to_left, c.expected.right_to_left);
  }
}

TEST(BaseXml, ParseErrorsSetTheFlagAndReturnFalse) {
  // Each input breaks the syntax differently: an unterminated tag, an unquoted or unclosed value,
  // bare text, a bad or unterminated character reference, an empty tag name, unclosed elements,
  // and an attribute without a value.
  const char* const broken[] = {
      "<lang", "<lang a=1/>", "<lang a='1/>", "text", "<lang>&#xZZ;</lang>", "<lang a='&#65'/>", "<>",
      "<lang><string>", "<lang b/>",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    BaseXml xml;
    LanguageHeader header;
    EXPECT_FALSE(xml.ParseText(text));
    EXPECT_TRUE(xml.HasError());
    EXPECT_FALSE(xml.ErrorWhat().empty());
    EXPECT_EQ(xml.Root(), nullptr);
    // ReadHeader on the same broken text must fail as well.
    EXPECT_FALSE(xml.ReadHeader(text, "lang", 100, header));
  }
  // A later successful parse on the same object clears the error flag left by the failed one.
  BaseXml xml;
  EXPECT_FALSE(xml.ParseText("<a"));
  EXPECT_TRUE(xml.ParseText("<a/>"));
  EXPECT_FALSE(xml.HasError());
}

TEST(BaseXml, ReportsWhereTheTextBroke) {
  BaseXml xml;
  // The unquoted id=a on the third line is the fault. ErrorOffset must point at the 'a' where a
  // quote was expected.
  const std::string text = "<lang>\n<stringset>\n<string id=a text='b'/>\n</stringset></lang>";
  EXPECT_FALSE(xml.ParseText(text));
  EXPECT_EQ(xml.ErrorWhat(), "expected ' or \"");
  EXPECT_EQ(text.substr(xml.ErrorOffset(), 6), "a text");
}

TEST(BaseXml, TheTextEndsAtItsFirstZeroByte) {
  BaseXml xml;
  // The length of 15 keeps the zero byte and the broken tail inside the string: 7 bytes, 1 zero
  // byte and 7 bytes. The parse must still succeed.
  const std::string text("<lang/>\0<broken", 15);
  EXPECT_TRUE(xml.ParseText(text));
}

TEST(BaseXml, TheDocumentStaysParsedForTheCaller) {
  BaseXml xml;
  LanguageHeader header;
  ASSERT_TRUE(xml.ReadHeader("<lang><stringset><string id='k' text='v'/></stringset></lang>", "lang", 100, header));
  // The root is the lang element, its first child is the stringset, and that child's first child
  // is the string element.
  const auto* set = xml.Root()->first_node();
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->first_node()->first_attribute("id")->value(), "k");
}

// Only the exact lower-case names get a role; any other spelling gets none.
TEST(BaseXml, StringAttributeNamesAreExact) {
  BaseXml xml;
  EXPECT_EQ(xml.StringAttributeRole("id"), StringAttribute::kKey);
  EXPECT_EQ(xml.StringAttributeRole("text"), StringAttribute::kValue);
  EXPECT_EQ(xml.StringAttributeRole("ID"), std::nullopt);
  EXPECT_EQ(xml.StringAttributeRole("Text"), std::nullopt);
}

// RootNameIs drops exactly three leading bytes whether or not they are a byte-order mark, and it
// matches the root name without regard to case.
TEST(BaseXml, RootNameIsSkipsExactlyThreeBytes) {
  const std::string with_bom = std::string(kBom) + "<LANG skin_version='100'/>";
  const std::string without = "<lang skin_version='100'/>";
  EXPECT_TRUE(BaseXml::RootNameIs(with_bom, "lang"));
  EXPECT_FALSE(BaseXml::RootNameIs(with_bom, "layout"));
  EXPECT_FALSE(BaseXml::RootNameIs(without, "lang"));  // "g skin_version..." is no element
  BaseXml xml;
  LanguageHeader header;
  EXPECT_TRUE(xml.ReadHeader(without, "lang", 100, header));
  // Text shorter than the skipped bytes, and a root tag that never closes, both give false.
  EXPECT_FALSE(BaseXml::RootNameIs("ab", "lang"));
  EXPECT_FALSE(BaseXml::RootNameIs(std::string(kBom) + "<lang", "lang"));
}

// Each pattern repeated 100000 times builds nesting that must be refused with an error rather than
// followed.
TEST(BaseXml, RefusesNestingThatWouldExhaustTheStack) {
  // Each would recurse 100000 levels deep in the tokenizer.
  for (const char* level : {"<a>", "<a>/>", "<a x='/>'>", "<a><!-- </a> -->", "<a><b/>"}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
      deep += level;
    }
    BaseXml xml;
    EXPECT_FALSE(xml.ParseText(deep)) << level;
    EXPECT_TRUE(xml.HasError());
  }
  BaseXml xml;

  // A hundred levels inside lang must still parse, so the depth limit is above that.
  std::string fine = "<lang>";
  for (int i = 0; i < 100; ++i) {
    fine += "<a>";
  }
  for (int i = 0; i < 100; ++i) {
    fine += "</a>";
  }
  EXPECT_TRUE(xml.ParseText(fine + "</lang>"));
}

}  // namespace
}  // namespace skin
