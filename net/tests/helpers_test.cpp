// format_message, read_file, the clock and the socket helpers.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "net/clock.h"
#include "net/file_helpers.h"
#include "net/format_message.h"
#include "net/socket_helpers.h"

namespace {

// Lengths on both sides of 256, and well beyond, show the result is not cut at a fixed buffer
// size.
TEST(FormatMessage, ReturnsResultsOfAnyLength) {
  EXPECT_EQ(net::format_message("%s:%d", "host", 2779), "host:2779");
  EXPECT_EQ(net::format_message("%s", ""), "");
  for (const std::size_t length : {255u, 256u, 300u, 5000u}) {
    const std::string text(length, 'x');
    const std::string result = net::format_message("%s", text.c_str());
    EXPECT_EQ(result.size(), length);
    EXPECT_EQ(result, text);
  }
}

TEST(FormatMessage, AnEncodingErrorGivesAnEmptyTextInsteadOfGrowingForEver) {
  // In the C locale a wide character above 0x7F cannot be converted (EILSEQ).
  const wchar_t text[] = {L'a', static_cast<wchar_t>(0x20AC), 0};
  EXPECT_EQ(net::format_message("%ls", text), "");
}

TEST(ReadFile, ReadsWholeFilesAndAnswersMinusOneWhenMissing) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("holvane_read_file_" + std::to_string(::getpid()));
  // The zero byte inside means read_file must count bytes rather than stop at the first zero: 15
  // in all.
  const std::string content("line\0with zero\n", 15);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  std::string out;
  EXPECT_EQ(net::read_file(path.string(), "rb", out), 15);
  EXPECT_EQ(out, content);
  std::filesystem::remove(path);
  // Once the file is removed, the same call answers -1.
  EXPECT_EQ(net::read_file(path.string(), "rb", out), -1);
}

TEST(Clock, CountsMillisecondsFrom1601) {
  // The two clocks are sampled back to back. The check allows 5 seconds between now_ms shifted to
  // 1970 and time().
  const std::int64_t unix_ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t now = net::now_ms();
  // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
  EXPECT_NEAR(static_cast<double>(now - 11644473600000), static_cast<double>(unix_ms), 5000.0);

  // One year after the epoch; local_time must agree with localtime_r in the current zone.
  const std::time_t t = 86400 * 365;
  std::tm expected{};
  localtime_r(&t, &expected);
  const std::tm got = net::local_time(t);
  EXPECT_EQ(got.tm_year, expected.tm_year);
  EXPECT_EQ(got.tm_yday, expected.tm_yday);
  EXPECT_EQ(got.tm_hour, expected.tm_hour);
}

TEST(SocketHelpers, AddressTextAndNetworkStart) {
  // address_text takes an address in network byte order, hence htonl around the host-order
  // constants.
  EXPECT_EQ(net::address_text(htonl(INADDR_LOOPBACK)), "127.0.0.1");
  EXPECT_EQ(net::address_text(htonl(0xC0A80A01)), "192.168.10.1");
  EXPECT_TRUE(net::start_network());
  // signal returns the previous handler, so SIG_IGN comes back only if start_network already set
  // it.
  EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);  // broken pipes do not kill the process
}

}  // namespace
