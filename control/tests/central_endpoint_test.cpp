#include "control/central_endpoint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace control {
namespace {

TEST(CentralEndpoint, AlternativeServerFileRule) {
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
