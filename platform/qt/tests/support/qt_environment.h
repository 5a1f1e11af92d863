#pragma once
// The one QApplication a test program on Qt needs, on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise. Widgets too: tests drive
// real Qt windows. Register it once per program:
//   const auto* const kEnvironment =
//       ::testing::AddGlobalTestEnvironment(new platform::qt::QtTestEnvironment);

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>

namespace platform::qt {

class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "holvane_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace platform::qt
