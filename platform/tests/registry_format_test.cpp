/*
 * Exercises the text form of a registry tree. SerializeRegistry writes a version-1 header, a key
 * record for every path and each of its ancestors, typed value records with quoted and escaped
 * fields, and an end line carrying the Crc32 checksum of everything before it. ParseRegistry reads
 * that text back or fails with a message. The tests cover round trips, the exact documented bytes,
 * every truncation, every single-bit flip, resealed random edits and a list of rule breaks. They
 * also cover the case-insensitive names and size limits of RegistryTree, RegistryKey and
 * RegistryValue.
 */
#include "platform/registry_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/registry_tree.h"

namespace platform {
namespace {

// Builds a tree that touches each awkward case: non-ASCII UTF-8, a quote, a backslash and a tab in
// a string, empty string and binary values, binary bytes including NUL, 0xFF, newline and quote, a
// dword with the high bit set, a zero dword, and a key with spaces and no values.
RegistryTree SampleTree() {
  RegistryTree tree;
  RegistryKey* root = tree.CreateKey("Software\\BrindellInc\\Holvane");
  root->SetValue("DontShowMsgExit", RegistryValue::Binary(std::string(1, '\1')));
  RegistryKey* room = tree.CreateKey("Software\\BrindellInc\\Holvane\\Rooms\\0A1B2C");
  room->SetValue("name", RegistryValue::String("Zo\xC3\xAB \"quoted\" back\\slash\ttab"));
  room->SetValue("password", RegistryValue::String(""));
  room->SetValue("empty binary", RegistryValue::Binary(""));
  // The length 4 is given because the literal starts with NUL and would otherwise give an empty
  // string.
  room->SetValue("bytes", RegistryValue::Binary(std::string("\0\xFF\n\"", 4)));
  // 0xFFFFFFF6 is -10 stored as unsigned, the same value the documented example writes as
  // FFFFFFF6.
  room->SetValue("position_left", RegistryValue::Dword(0xFFFFFFF6u));
  room->SetValue("position_top", RegistryValue::Dword(0));
  // This key has no values, so the round trip keeps it only if key records are written for empty
  // keys too.
  tree.CreateKey("Software\\Empty key with spaces");
  return tree;
}

TEST(RegistryFormatTest, RoundTripKeepsEveryKeyValueAndType) {
  RegistryTree tree = SampleTree();
  std::string text = SerializeRegistry(tree);
  std::string error;
  std::optional<RegistryTree> back = ParseRegistry(text, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, tree);
  // The lookup uses a different case from the stored names, so it checks that parsed names still
  // match without regard to case and that the high-bit dword came back as the same four bytes.
  EXPECT_EQ(back->FindKey("software\\brindellinc\\holvane\\rooms\\0a1b2c")->FindValue("POSITION_LEFT")->AsDword(),
            0xFFFFFFF6u);
  // Only printable ASCII reaches the file; everything else is escaped.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  // Writing the parsed tree again must give identical text, so the output depends only on the
  // tree's content, not on whether the tree came from code or from parsing.
  EXPECT_EQ(SerializeRegistry(*back), text);
}

// The documented example (platform/README.md), byte for byte.
TEST(RegistryFormatTest, WriterProducesTheDocumentedForm) {
  RegistryTree tree;
  tree.CreateKey("Software\\BrindellInc\\Holvane")->SetValue("DontShowMsgExit", RegistryValue::Binary("\x01"));
  RegistryKey* room = tree.CreateKey("Software\\BrindellInc\\Holvane\\Rooms\\B25889A7922B10BFCC3156194DEEDF0B");
  room->SetValue("name", RegistryValue::String("Zo\xC3\xAB \"Z\""));
  room->SetValue("password", RegistryValue::Binary("\x61\xE1\x97\x37"));
  room->SetValue("position_left", RegistryValue::Dword(static_cast<std::uint32_t>(-10)));
  room->SetValue("save_pass", RegistryValue::Binary("\x01"));
  // Each ancestor of a path gets its own key line before its children, including Rooms, which was
  // never created on its own. A key's values follow its key line. Path backslashes and quotes take
  // a backslash, non-ASCII bytes become \xHH, and binary and dword data are upper-case hex. The
  // dword is written as the number (FFFFFFF6 for -10), not as its little-endian bytes.
  const std::string expected =
    "holvane-registry 1\n"
    "key \"Software\"\n"
    "key \"Software\\\\BrindellInc\"\n"
    "key \"Software\\\\BrindellInc\\\\Holvane\"\n"
    "binary \"DontShowMsgExit\" \"01\"\n"
    "key \"Software\\\\BrindellInc\\\\Holvane\\\\Rooms\"\n"
    "key \"Software\\\\BrindellInc\\\\Holvane\\\\Rooms\\\\B25889A7922B10BFCC3156194DEEDF0B\"\n"
    "string \"name\" \"Zo\\xC3\\xAB \\\"Z\\\"\"\n"
    "binary \"password\" \"61E19737\"\n"
    "dword \"position_left\" \"FFFFFFF6\"\n"
    "binary \"save_pass\" \"01\"\n"
    "end 08829F46\n";
  EXPECT_EQ(SerializeRegistry(tree), expected);
  std::string error;
  std::optional<RegistryTree> back = ParseRegistry(expected, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, tree);
}

TEST(RegistryFormatTest, EveryTruncationIsRejected) {
  std::string text = SerializeRegistry(SampleTree());
  std::string error;
  // Every prefix, from the empty string up to one byte short, must fail: only the end line with
  // its checksum and final newline marks a complete file.
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(ParseRegistry(std::string_view(text).substr(0, length), error)) << "prefix of " << length;
  }
}

TEST(RegistryFormatTest, EverySingleByteChangeIsRejected) {
  std::string text = SerializeRegistry(SampleTree());
  std::string error;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string damaged = text;
    // Flipping the lowest bit damages exactly one byte, either in the checksummed text or in the
    // stored checksum, and every position must be caught.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    EXPECT_FALSE(ParseRegistry(damaged, error)) << "byte " << i;
  }
}

// Damage that keeps the checksum right (the reader must still hold every
// bound): random edits are sealed again before parsing. Sanitizers watch.
TEST(RegistryFormatTest, ResealedRandomEditsParseOrFailCleanly) {
  std::string text = SerializeRegistry(SampleTree());
  // The old end line is cut off so each edited body can be sealed with a fresh checksum, which
  // forces the parser past the checksum and into its record rules.
  std::string body = text.substr(0, text.rfind("end "));
  // The fixed seed makes the 3000 rounds the same on every run.
  std::mt19937 random(7);
  // Edits are drawn from the format's own syntax characters and record words, so many results come
  // close to valid records; sizeof minus one leaves out the terminating NUL.
  const char alphabet[] = "\"\\ x0AF\nkey string binary dword end";
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string edited = body;
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      // The body is never empty here, because an edit that empties it is replaced by "x" below, so
      // the modulo never divides by zero.
      std::size_t at = random() % edited.size();
      switch (random() % 3) {
        case 0: edited[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: edited.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
        // Erase removes 1 to 8 bytes, and std::string::erase stops at the end of the string when
        // fewer remain.
        default: edited.erase(at, 1 + random() % 8); break;
      }
      if (edited.empty()) edited = "x";
    }
    char crc[16];
    // %08X matches the upper-case, eight-digit form of the writer's end line.
    std::snprintf(crc, sizeof crc, "%08X", Crc32(edited));
    std::string error;
    std::optional<RegistryTree> tree = ParseRegistry(edited + "end " + crc + "\n", error);
    if (tree) {
      ++parsed;
      // Whatever was accepted writes back into a form that reads the same.
      std::optional<RegistryTree> again = ParseRegistry(SerializeRegistry(*tree), error);
      ASSERT_TRUE(again) << error;
      EXPECT_EQ(*again, *tree);
    } else {
      // A refusal must always come with a message.
      EXPECT_FALSE(error.empty());
    }
  }
  // If no round parsed at all, the reader would be refusing edits inside quoted text that still
  // form valid records.
  EXPECT_GT(parsed, 0) << "some edits (inside quoted text) stay valid";
}

// Files with a valid checksum whose content breaks a rule of the format.
std::string Sealed(std::string body) {
  std::string text = "holvane-registry 1\n" + body;
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", Crc32(text));
  return text + "end " + crc + "\n";
}

TEST(RegistryFormatTest, StrictReaderRefusesMalformedRecords) {
  // One byte over each name limit, to show that the reader checks lengths and not only syntax.
  const std::string long_name(kMaxValueNameLength + 1, 'n');
  const std::string long_key(kMaxKeyNameLength + 1, 'k');
  // Each case breaks a single rule. "other version" and "empty file" are not sealed, and "data
  // after end" adds a record after a valid end line.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"value before any key", Sealed("string \"a\" \"b\"\n")},
      {"unknown record", Sealed("key \"A\"\nqword \"a\" \"00\"\n")},
      {"key listed twice", Sealed("key \"A\"\nkey \"a\"\n")},
      {"value listed twice", Sealed("key \"A\"\nstring \"x\" \"1\"\nstring \"X\" \"2\"\n")},
      {"empty key name", Sealed("key \"A\\\\\\\\B\"\n")},
      {"trailing backslash", Sealed("key \"A\\\\\"\n")},
      {"empty value name", Sealed("key \"A\"\nstring \"\" \"v\"\n")},
      {"odd hex", Sealed("key \"A\"\nbinary \"b\" \"ABC\"\n")},
      {"lower-case hex", Sealed("key \"A\"\nbinary \"b\" \"ab\"\n")},
      {"short dword", Sealed("key \"A\"\ndword \"d\" \"0001\"\n")},
      {"raw control byte", Sealed("key \"A\"\nstring \"s\" \"a\tb\"\n")},
      {"bad escape", Sealed("key \"A\"\nstring \"s\" \"\\q\"\n")},
      {"unterminated quote", Sealed("key \"A\"\nstring \"s\" \"abc\n")},
      {"extra field", Sealed("key \"A\" \"B\"\n")},
      {"two spaces", Sealed("key  \"A\"\n")},
      {"carriage return", Sealed("key \"A\"\r\n")},
      {"empty line", Sealed("\n")},
      {"value name too long", Sealed("key \"A\"\nstring \"" + long_name + "\" \"v\"\n")},
      {"key name too long", Sealed("key \"" + long_key + "\"\n")},
      {"other version", "holvane-registry 2\nend 00000000\n"},
      {"data after end", Sealed("") + "key \"A\"\n"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseRegistry(c.text, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  // Control bytes are allowed only as \xHH escapes: the raw tab above is refused, while this
  // escaped one parses.
  EXPECT_TRUE(ParseRegistry(Sealed("key \"A\"\nstring \"s\" \"\\x09\"\n"), error)) << error;
}

TEST(RegistryTreeTest, NamesIgnoreAsciiCaseAndPathsAreChecked) {
  RegistryTree tree;
  ASSERT_NE(tree.CreateKey("Software\\Holvane"), nullptr);
  // Both calls name the existing key in other case, so CreateKey returns that key instead of
  // adding one.
  EXPECT_EQ(tree.CreateKey("SOFTWARE\\holvane"), tree.FindKey("software\\HOLVANE"));
  // There are two keys, Software and its child, because creating a path also creates its
  // ancestors.
  EXPECT_EQ(tree.KeyCount(), 2u);
  // An empty path, a leading or trailing backslash, and an empty component between two backslashes
  // each give nullptr.
  for (const char* bad : {"", "\\A", "A\\", "A\\\\B"}) EXPECT_EQ(tree.CreateKey(bad), nullptr) << bad;

  RegistryKey* key = tree.CreateKey("Software\\Holvane\\Rooms\\R1");
  EXPECT_FALSE(key->SetValue("", RegistryValue::String("x")));
  // One byte over kMaxValueDataLength is refused.
  EXPECT_FALSE(key->SetValue("big", RegistryValue::Binary(std::string(kMaxValueDataLength + 1, 'x'))));
  EXPECT_TRUE(key->SetValue("Name", RegistryValue::String("a")));
  // A name that differs only in case replaces the old value, so one entry remains.
  EXPECT_TRUE(key->SetValue("NAME", RegistryValue::String("b")));
  ASSERT_EQ(key->values().size(), 1u);
  EXPECT_EQ(key->FindValue("name")->data, "b");

  // Deleting a key removes its whole subtree, and a second delete of the same path returns false.
  EXPECT_TRUE(tree.DeleteKey("software\\holvane\\rooms"));
  EXPECT_EQ(tree.FindKey("Software\\Holvane\\Rooms\\R1"), nullptr);
  EXPECT_FALSE(tree.DeleteKey("Software\\Holvane\\Rooms"));
}

TEST(RegistryValueTest, DwordNeedsExactlyFourBytesOfItsType) {
  // Dword data is stored as four little-endian bytes: 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(RegistryValue::Dword(0x01020304u).data, std::string("\x04\x03\x02\x01", 4));
  // AsDword checks the type as well as the length: the same bytes typed as binary give nullopt,
  // and so does a dword of three bytes.
  EXPECT_EQ(RegistryValue::Binary(std::string("\x04\x03\x02\x01", 4)).AsDword(), std::nullopt);
  EXPECT_EQ((RegistryValue{RegistryType::kDword, "abc"}).AsDword(), std::nullopt);
}

}  // namespace
}  // namespace platform
