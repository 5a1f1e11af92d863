/*
 * Checks how the alternative central server file is read and how an endpoint picks its host. Each
 * case writes a per-process file under the temporary directory, calls read_alternative_central
 * with an error string, and compares the host, the port and whether an error was reported. The
 * last test shows how choose builds a login host name from a pattern, and that it uses the
 * alternative's port once one is set.
 */
#include "control/central_endpoint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace control {
namespace {

TEST(CentralEndpoint, AlternativeServerFileRule) {
  // The process id in the name keeps concurrent test runs from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("holvane-local-cs-" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    std::optional<std::string> host;
    std::uint16_t port;
    bool error;
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt, 0, false},
      {"empty file", "", "127.0.0.1", 2779, false},
      {"blank lines", "\n  \n", "127.0.0.1", 2779, false},
      {"host and port", "10.1.2.3:4000\n", "10.1.2.3", 4000, false},
      {"host only", "central.example", "central.example", 2779, false},
      {"port out of range", "127.0.0.1:70000", std::nullopt, 0, true},
      {"not a host", "rm -rf /:1", std::nullopt, 0, true},
      {"port not a number", "host:abc", std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before each case, so one left by the previous case never shows up in a
    // no-file case.
    std::filesystem::remove(path);
    if (c.content) std::ofstream(path) << *c.content;
    std::string error;
    const auto found = read_alternative_central(path.string(), &error);
    EXPECT_EQ(found.has_value(), c.host.has_value());
    if (found) {
      EXPECT_EQ(found->host, *c.host);
      EXPECT_EQ(found->port, c.port);
    }
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
  std::filesystem::remove(path);
}

// Beside the executable a FIFO would hold the client's start for good, a
// link may lead anywhere and a folder read as empty would pick 127.0.0.1:
// only a regular file counts, and anything else is reported.
TEST(CentralEndpoint, OnlyARegularAlternativeServerFileIsRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("holvane-local-cs-dir-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "elsewhere";
  std::ofstream(target) << "10.9.8.7:1234\n";
  const fs::path path = dir / "local_cs.dat";
  struct Case {
    const char* name;
    bool (*make)(const fs::path& path, const fs::path& target);
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p, const fs::path&) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"symbolic link", [](const fs::path& p, const fs::path& t) { return symlink(t.c_str(), p.c_str()) == 0; }},
      {"folder", [](const fs::path& p, const fs::path&) { return mkdir(p.c_str(), 0700) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also takes away the folder made by the folder case, so each case creates its
    // entry at a free path.
    fs::remove_all(path);
    ASSERT_TRUE(c.make(path, target));
    std::string error;
    EXPECT_FALSE(read_alternative_central(path.string(), &error));
    EXPECT_FALSE(error.empty());
  }
  fs::remove_all(dir);
}

// The index replaces %d in the pattern: 7 gives cs7, but 13 gives cs3. A pattern with other
// specifiers comes back unchanged, and once an alternative is set its port is used.
TEST(CentralEndpoint, LoginHostPatternTakesTheIndexTextually) {
  central_endpoint endpoint;
  endpoint.login_host_pattern = "cs%d.example.net";
  EXPECT_EQ(endpoint.choose(7).host, "cs7.example.net");
  EXPECT_EQ(endpoint.choose(13).host, "cs3.example.net");
  endpoint.login_host_pattern = "%s%n.example";  // never used as a format
  EXPECT_EQ(endpoint.choose(1).host, "%s%n.example");
  endpoint.alternative = central_host{"127.0.0.1", 9};
  EXPECT_EQ(endpoint.choose(2).port, 9);
}

}  // namespace
}  // namespace control
