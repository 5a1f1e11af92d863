/*
 * Tests SingleInstance, which uses a lock file and a Unix socket in one folder to decide whether a
 * process is first or second. The constructor settles the role. The first instance Listens on the
 * socket and runs a callback for each valid request. A second instance calls AskToShow to hand
 * over and must not be able to listen. A helper binary provides real processes for the race, and
 * the other tests cover odd lock files, a stale socket, bad requests, lock release on destruction
 * and an unusable folder.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/tests/support/test_home.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::TestHome;

TEST(SingleInstanceTest, DefaultFolderIsTheRuntimeDirElseTheSettingsFolder) {
  TestHome home;
  // With XDG_RUNTIME_DIR set, the folder is the runtime dir. Once it is unset, the folder falls
  // back to the settings folder.
  EXPECT_EQ(SingleInstance::DefaultFolder(), home.runtime());
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::DefaultFolder(), home.config() + "/holvane");
}

// Two processes started together: exactly one runs, the other hands over to
// it and exits with 0.
TEST(SingleInstanceTest, TwoProcessesStartedTogether) {
  TestHome home;
  for (int round = 0; round < 10; ++round) {
    int out[2] = {-1, -1};
    pid_t child[2];
    for (int i = 0; i < 2; ++i) {
      // Both children start before either is read, so they race for the lock.
      child[i] = testing::StartChild({HOLVANE_PLATFORM_HELPER, "instance", home.runtime()}, &out[i]);
      ASSERT_GT(child[i], 0);
    }
    std::string first_line[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(testing::ReadLine(out[i], first_line[i], 30s)) << "round " << round;
    // Either child may win, and the one that printed "first" is the first instance.
    int first = first_line[0] == "first" ? 0 : 1;
    int second = 1 - first;
    ASSERT_EQ(first_line[first], "first") << "round " << round;
    EXPECT_EQ(first_line[second], "handed-over") << "round " << round;
    std::string shown;
    ASSERT_TRUE(testing::ReadLine(out[first], shown, 30s));
    EXPECT_EQ(shown, "shown");
    for (int i = 0; i < 2; ++i) {
      // Both children must exit with 0, the second one after handing over.
      int status = testing::WaitChild(child[i], 30s);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << " child " << i;
      close(out[i]);
    }
    EXPECT_FALSE(testing::FileExists(home.runtime() + "/holvane.sock")) << "the first removes its socket";
  }
}

// A lock that is not our own regular file is never taken: no link is
// followed (nor its target created) and no FIFO passes for the lock.
TEST(SingleInstanceTest, OddThingsAtTheLockPathAreNotTakenForTheLock) {
  for (testing::Oddity oddity : {testing::Oddity::kFifo, testing::Oddity::kSymlink, testing::Oddity::kDanglingSymlink,
                                 testing::Oddity::kFolder}) {
    SCOPED_TRACE(testing::Describe(oddity));
    TestHome home;
    const std::string lock = home.runtime() + "/holvane.lock";
    testing::MakeOddity(lock, oddity);
    // Any oddity at the lock path makes the instance a second one.
    SingleInstance instance(home.runtime());
    EXPECT_EQ(instance.role(), SingleInstance::Role::kSecond);
    struct stat info {};
    if (oddity == testing::Oddity::kSymlink) {
      // The link's target keeps its content, so the lock was not written through it.
      EXPECT_EQ(testing::ReadFile(testing::OddityTarget(lock)), "target");
    }
    if (oddity == testing::Oddity::kDanglingSymlink) {
      // The dangling link's target is still absent, so taking the lock did not create it.
      EXPECT_NE(lstat(testing::OddityTarget(lock).c_str(), &info), 0);
    }
  }
}

TEST(SingleInstanceTest, ItsFolderIsMadeUserOnly) {
  TestHome home;
  // The folder is widened first, so the check shows that the constructor tightened it.
  ASSERT_EQ(chmod(home.runtime().c_str(), 0755), 0);
  SingleInstance instance(home.runtime());
  EXPECT_EQ(instance.role(), SingleInstance::Role::kFirst);
  struct stat info {};
  ASSERT_EQ(stat(home.runtime().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SingleInstanceTest, StaleSocketOfAKilledInstanceIsReplaced) {
  TestHome home;
  // A bound socket file that nobody listens on any more, as a killed process leaves it.
  std::string path = home.runtime() + "/holvane.sock";
  // Binding creates the socket file, and closing it without unlinking leaves a file that refuses
  // connections, as a killed first instance would.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);

  SingleInstance first(home.runtime());
  ASSERT_EQ(first.role(), SingleInstance::Role::kFirst);
  std::atomic<int> asked{0};
  // Listen must replace the stale file.
  ASSERT_TRUE(first.Listen([&] { ++asked; }));

  SingleInstance second(home.runtime());
  EXPECT_EQ(second.role(), SingleInstance::Role::kSecond);
  EXPECT_FALSE(second.Listen([] {}));
  // Both requests succeed, and asked is checked right after they return, so the callback has run
  // once for each by the time AskToShow answers.
  EXPECT_TRUE(second.AskToShow(20s));
  EXPECT_TRUE(second.AskToShow(20s));
  EXPECT_EQ(asked.load(), 2);
}

TEST(SingleInstanceTest, WrongWordsGetNoAnswerAndDoNotCountAsRequests) {
  TestHome home;
  SingleInstance first(home.runtime());
  std::atomic<int> asked{0};
  ASSERT_TRUE(first.Listen([&] { ++asked; }));
  // These are refused: another word, "show" with no line end, and 4096 bytes of filler.
  for (std::string words : {std::string("hide\n"), std::string("show"), std::string(4096, 'x')}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (home.runtime() + "/holvane.sock").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send(fd, words.data(), words.size(), MSG_NOSIGNAL);
    // Shutting the write side lets the listener see the end of the request instead of waiting for
    // more.
    shutdown(fd, SHUT_WR);
    char answer[8];
    EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << words.substr(0, 8);  // closed without "ok"
    close(fd);
  }
  SingleInstance second(home.runtime());
  EXPECT_TRUE(second.AskToShow(20s)) << "the listener survives bad peers";
  // Only the later valid request is counted.
  EXPECT_EQ(asked.load(), 1);
}

TEST(SingleInstanceTest, LockIsReleasedWithTheInstance) {
  TestHome home;
  {
    // Destroying this instance releases the lock, so the next one in the same process is first
    // again.
    SingleInstance first(home.runtime());
    ASSERT_EQ(first.role(), SingleInstance::Role::kFirst);
  }
  SingleInstance next(home.runtime());
  EXPECT_EQ(next.role(), SingleInstance::Role::kFirst);
}

TEST(SingleInstanceTest, UnusableFolderCountsAsAnotherInstance) {
  TestHome home;
  testing::WriteFile(home.root() + "/file", "");
  // A path below a regular file cannot become a folder, and the instance then counts itself as
  // second rather than failing.
  SingleInstance instance(home.root() + "/file/below");
  EXPECT_EQ(instance.role(), SingleInstance::Role::kSecond);
}

}  // namespace
}  // namespace platform
