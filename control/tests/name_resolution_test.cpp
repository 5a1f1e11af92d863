/*
 * Exercises async_resolver with a scripted lookup: every name resolves to one fixed address except
 * "missing", which fails, and "stuck", which blocks until released. A recorder turns each done
 * call into a "name address" line and wakes the waiting test. The tests check that each resolution
 * ends exactly once, by its answer or its time-out, and that nothing is reported after its
 * resolver is destroyed.
 */
#include "control/name_resolution.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace control {
namespace {

using namespace std::chrono_literals;

// Answers set by the test; a resolution waits until its host is released.
class scripted_names {
 public:
  // Holds every "stuck" lookup until release, like a name server that never answers. Other names
  // return the address in network byte order.
  std::optional<std::uint32_t> resolve(const std::string& host) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_ || host != "stuck"; });
    if (host == "missing") return std::nullopt;
    return htonl(0x0A000001);
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

// What reached `done`, for the test to wait on.
class answers {
 public:
  async_resolver::done_function recorder(std::string name) {
    return [this, name](std::optional<std::uint32_t> address) {
      std::lock_guard lock(mutex_);
      // ntohl undoes the scripted htonl, so the address prints in decimal as 167772161.
      got_.push_back(name + (address ? " " + std::to_string(ntohl(*address)) : " none"));
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Bounded at twenty seconds, so a lost report fails the test instead of hanging it.
    return changed_.wait_for(lock, 20s, [&] { return got_.size() >= count; });
  }
  std::vector<std::string> got() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> got_;
};

TEST(AsyncResolver, EachResolutionEndsOnceByItsAnswerOrItsTimeOut) {
  // Held by shared_ptr and captured by value, so resolving threads still blocked after the
  // resolver is gone keep the script alive.
  const auto names = std::make_shared<scripted_names>();
  answers seen;
  {
    async_resolver resolver(200ms, [names](const std::string& host) { return names->resolve(host); });
    ASSERT_TRUE(resolver.resolve("stuck", seen.recorder("stuck")));
    ASSERT_TRUE(resolver.resolve("found", seen.recorder("found")));
    ASSERT_TRUE(resolver.resolve("missing", seen.recorder("missing")));
    ASSERT_TRUE(seen.wait_for(3));
    // The stuck name's late answer finds its time-out already reported.
    names->release();
  }
  std::vector<std::string> got = seen.got();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"found 167772161", "missing none", "stuck none"}));
}

TEST(AsyncResolver, NothingIsReportedOnceTheResolverIsGone) {
  const auto names = std::make_shared<scripted_names>();
  answers seen;
  {
    async_resolver resolver(std::chrono::hours(1), [names](const std::string& host) { return names->resolve(host); });
    // Fills every waiting slot with a lookup that cannot end within the hour-long time-out, so the
    // next request must be refused.
    for (std::size_t i = 0; i < async_resolver::max_waiting; ++i) {
      ASSERT_TRUE(resolver.resolve("stuck", seen.recorder("stuck")));
    }
    EXPECT_FALSE(resolver.resolve("stuck", seen.recorder("one too many")));
  }
  // The resolving threads finish after the resolver; they must not report.
  names->release();
  async_resolver later(200ms, [names](const std::string& host) { return names->resolve(host); });
  ASSERT_TRUE(later.resolve("found", seen.recorder("found")));
  ASSERT_TRUE(seen.wait_for(1));
  EXPECT_EQ(seen.got(), (std::vector<std::string>{"found 167772161"}));
}

}  // namespace
}  // namespace control
