// The global hot key on a real X server: the test starts its own Xvfb, grabs
// Ctrl+Alt+H through the backend and presses it with xdotool.

#include "platform/qt/qt_desktop_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/qt/qt_message_loop.h"
#include "platform/tests/support/message_loop_contract.h"
#include "platform/tests/support/test_home.h"

namespace platform::qt {
namespace {

using namespace std::chrono_literals;

// True only when the file exists and is executable by this process.
bool HaveProgram(const char* path) { return access(path, X_OK) == 0; }

// Global environment that starts one Xvfb for the whole test binary, points DISPLAY and the xcb
// platform at it and creates the QApplication. When a program is missing or the server fails, no
// application is created and each test skips through Ready.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!HaveProgram("/usr/bin/Xvfb") || !HaveProgram("/usr/bin/xdotool")) return;
    int out = -1;
    // With -displayfd 1, Xvfb chooses a free display and writes its number to standard output,
    // which is read back through `out`. -nolisten tcp keeps the server to local connections.
    server_ = testing::StartChild({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                                  &out);
    std::string display;
    // Waits up to 60 s for the display number; without it the environment stays unready.
    if (server_ <= 0 || !testing::ReadLine(out, display, 60s)) return;
    close(out);
    // The number gains a colon, so "1" becomes ":1". Both variables are set before the
    // QApplication exists, because Qt picks its platform and display when it starts.
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // These are static because QApplication needs argc and argv to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "platform_qt_desktop_shell_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    // The application is destroyed before the server is stopped, so Qt disconnects from a live
    // display.
    app_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      testing::WaitChild(server_, 30s);
    }
  }
  static bool Ready() { return QCoreApplication::instance() != nullptr; }

 private:
  pid_t server_ = -1;
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation; gtest takes ownership of the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

TEST(QtDesktopShellTest, CtrlAltHReachesTheWindowAsAHotKeyMessage) {
  if (!XvfbEnvironment::Ready()) GTEST_SKIP() << "Xvfb or xdotool missing";
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QtMessageLoop loop;
  testing::RecordingWindow engine;
  WindowHandle window = loop.CreateWindow(&engine);
  // Either the hot key or the deadline timer ends Run, so the test always returns.
  engine.on_message = [&](const Message& message) -> std::intptr_t {
    if (message.id == kMsgHotKey || message.id == kMsgTimer) loop.PostQuit(0);
    return 0;
  };
  std::unique_ptr<IGlobalHotKeys> keys = MakeGlobalHotKeys(loop);
  // The id 0xC002 is expected back as the message's wparam.
  ASSERT_TRUE(keys->Register(window, 0xC002, kHotKeyControl | kHotKeyAlt, 'H'));
  // '%' is neither a letter nor a digit, so registration is refused.
  EXPECT_FALSE(keys->Register(window, 1, kHotKeyControl, '%')) << "only letters and digits";

  // xdotool presses the keys on the server, where the backend's grab catches them.
  pid_t press = testing::StartChild({"/usr/bin/xdotool", "key", "ctrl+alt+h"});
  ASSERT_GT(press, 0);
  loop.SetTimer(window, 99, 60000);  // a deadline, so a lost key press fails instead of hanging
  loop.Run();
  // xdotool is reaped only after the loop has seen the result, and it must exit with status 0.
  int status = testing::WaitChild(press, 30s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_FALSE(engine.received.empty());
  // The last message must be the hot key, not the timer that stood in as a deadline.
  EXPECT_EQ(engine.received.back().id, kMsgHotKey) << "the deadline passed without the hot key";
  EXPECT_EQ(engine.received.back().wparam, 0xC002u);

  // Unregistered, the combination no longer reports the old id; registered
  // again under another id, the next press carries only the new one.
  keys->Unregister(window, 0xC002);
  ASSERT_TRUE(keys->Register(window, 7, kHotKeyControl | kHotKeyAlt, 'H'));
  engine.received.clear();
  press = testing::StartChild({"/usr/bin/xdotool", "key", "ctrl+alt+h"});
  loop.Run();
  testing::WaitChild(press, 30s);
  ASSERT_FALSE(engine.received.empty());
  // No hot-key message may still carry the old id 0xC002.
  for (const Message& message : engine.received) {
    if (message.id == kMsgHotKey) {
      EXPECT_EQ(message.wparam, 7u);
    }
  }
  EXPECT_EQ(engine.received.back().id, kMsgHotKey);
  loop.KillTimer(window, 99);
  loop.DestroyWindow(window);
}

// Xvfb runs no tray host, so the icon reports itself unavailable and Show refuses.
TEST(QtDesktopShellTest, NoTrayHostMeansNoTrayIcon) {
  if (!XvfbEnvironment::Ready()) GTEST_SKIP() << "Xvfb or xdotool missing";
  QtMessageLoop loop;
  testing::RecordingWindow engine;
  WindowHandle window = loop.CreateWindow(&engine);
  std::unique_ptr<ITrayIcon> tray = MakeTrayIcon(loop, window, 3026);
  EXPECT_FALSE(tray->IsAvailable());
  EXPECT_FALSE(tray->Show(Icon(16, 16, std::vector<std::uint32_t>(256, 0xFF3366CCu)), L"Holvane"));
  loop.DestroyWindow(window);
}

}  // namespace
}  // namespace platform::qt
