// What holvane_ctl reads and writes as text: command words, JSON strings and
// the command line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "tools/holvane_ctl/command_line.h"
#include "tools/holvane_ctl/event_printer.h"
#include "tools/holvane_ctl/registration.h"
#include "tools/holvane_ctl/words.h"

namespace {

using holvane_ctl::split_words;
using words = std::vector<std::string>;

// split_words turns a command line into words: blanks separate them, double quotes take backslash
// escapes, single quotes keep everything literally, and quoted and unquoted parts next to each
// other join into one word.
TEST(SplitWords, BlanksQuotesAndEscapes) {
  const struct {
    std::string line;
    words expected;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"users", {"users"}},
      {" kick   plain-per ", {"kick", "plain-per"}},
      {"status \"two  spaces\" end", {"status", "two  spaces", "end"}},
      {"set-config motd \"\"", {"set-config", "motd", ""}},
      {R"(x "say \"hi\" \\ \n")", {"x", R"(say "hi" \ \n)"}},
      {R"(x 'it''s' 'a "b" \n')", {"x", "its", R"(a "b" \n)"}},
      {"x a\"b c\"d", {"x", "ab cd"}},
      {"line\r", {"line"}},
      {"Åse \"ÆØ\"", {"Åse", "ÆØ"}},
  };
  // Each case must parse and give exactly the expected words.
  for (const auto& c : cases) {
    const auto got = split_words(c.line);
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_EQ(*got, c.expected) << c.line;
  }
  // An open quote, including one whose closing quote is escaped, gives no value rather than
  // partial words.
  for (const std::string open : {"x \"abc", "x 'abc", R"(x "abc\")"}) EXPECT_FALSE(split_words(open).has_value()) << open;
}

// json_text must give one JSON string literal for any bytes, escaping control characters and
// putting U+FFFD where the bytes aren't UTF-8.
TEST(JsonText, EveryTextBecomesOneValidJsonString) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
      {"a\nb\tc\x1b[31m\x7f", R"("a\nb\tc\u001b[31m\u007f")"},
      {"Åse ✓ 😀", "\"Åse ✓ 😀\""},
      // Not UTF-8: a Latin-1 byte, a cut sequence, an overlong slash, a surrogate.
      {"caf\xe9", R"("caf\ufffd")"},
      {"\xe2\x9c", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  // Each output must equal the expected text and also be accepted by nlohmann's parser.
  for (const auto& c : cases) {
    const std::string encoded = holvane_ctl::json_text(c.text);
    EXPECT_EQ(encoded, c.encoded);
    EXPECT_TRUE(nlohmann::json::accept(encoded)) << encoded;
  }
  // A round trip through the parser gives back the original text.
  EXPECT_EQ(nlohmann::json::parse(holvane_ctl::json_text("say \"hi\"\n")).get<std::string>(), "say \"hi\"\n");
}

TEST(CommandLine, CommandsOptionsAndRefusals) {
  using holvane_ctl::action;
  // Returns the parsed options, or default options after a failed expectation; the std::get in the
  // message runs only on failure, since gtest evaluates streamed messages only then.
  const auto ok = [](const words& args) {
    const auto parsed = holvane_ctl::parse_command_line(args);
    EXPECT_TRUE(std::holds_alternative<holvane_ctl::options>(parsed)) << std::get<std::string>(parsed);
    return std::holds_alternative<holvane_ctl::options>(parsed) ? std::get<holvane_ctl::options>(parsed)
                                                                : holvane_ctl::options{};
  };
  // Options may come before the command word.
  const auto sign_in = ok({"--central", "127.0.0.1:4000", "--json", "signin", "demo"});
  EXPECT_EQ(sign_in.what, action::sign_in);
  EXPECT_EQ(sign_in.room, "demo");
  EXPECT_TRUE(sign_in.json);
  // central holds a value once --central is given.
  ASSERT_TRUE(sign_in.central.has_value());

  // Registration flags: base 0x80, server type, video resolution, feature news.
  EXPECT_EQ(ok({"register", "new-room", "--email", "a@b.example"}).registration_flags, 0xC0u);
  const auto full = ok({"register", "new-room", "--email", "a@b.example", "--type", "adult", "--video", "super",
                        "--news", "--location", "NO"});
  EXPECT_EQ(full.registration_flags, 0xF1u);
  EXPECT_EQ(full.location, "NO");
  EXPECT_EQ(ok({"register", "r", "--type", "deaf", "--video", "super", "--email", "a@b"}).registration_flags, 0xE4u);
  // --help alone is a valid command line.
  EXPECT_EQ(ok({"--help"}).what, action::help);

  // Each of these must give an error text instead of options.
  const words refused[] = {
      {},
      {"--central"},
      {"--central", "host:99999", "signin", "demo"},
      {"signin"},
      {"signin", "demo", "extra"},
      {"signin", std::string(30000, 'r')},  // more than a sign-in can carry
      {"login", "demo"},
      {"--password", "x", "signin", "demo"},
      {"register", "new-room"},
      {"register", "new-room", "--email", "no-at-sign"},
      {"register", "new-room", "--email", "a@b", "--type", "loud"},
      {"register", "new room", "--email", "a@b"},
      {"register", std::string(40, 'n'), "--email", "a@b"},
      {"register", "new-room", "--email"},
      {"--accept-new-certificate", "register", "new-room", "--email", "a@b"},
  };
  // A word in the command's place may be a mistyped password: never echoed.
  const auto mistyped = holvane_ctl::parse_command_line({"--json", "hunter2-secret", "demo"});
  ASSERT_TRUE(std::holds_alternative<std::string>(mistyped));
  EXPECT_EQ(std::get<std::string>(mistyped).find("hunter2"), std::string::npos);
  // --accept-new-certificate is taken with signin, while with register it is refused below.
  EXPECT_TRUE(ok({"--accept-new-certificate", "signin", "demo"}).accept_new_certificate);

  // The message names only the first word and the count, so a 30000-character word is never
  // printed.
  for (const words& args : refused) {
    EXPECT_TRUE(std::holds_alternative<std::string>(holvane_ctl::parse_command_line(args)))
        << (args.empty() ? std::string("(nothing)") : args[0] + " …" + std::to_string(args.size()));
  }
}

// The password rules register checks: 6 to 19 characters, so 5 and 20 are refused while 6 and 19
// pass; a control byte or a non-ASCII letter is refused too, and "" means no problem.
TEST(Registration, PasswordRulesOfTheForm) {
  using holvane_ctl::registration_password_problem;
  EXPECT_NE(registration_password_problem("12345"), "");
  EXPECT_EQ(registration_password_problem("123456"), "");
  EXPECT_EQ(registration_password_problem(std::string(19, 'p')), "");
  EXPECT_NE(registration_password_problem(std::string(20, 'p')), "");
  EXPECT_NE(registration_password_problem("pass\x01word"), "");
  EXPECT_NE(registration_password_problem("pässword"), "");
}

}  // namespace
