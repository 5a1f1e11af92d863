#include "console/pins/certificate_pin_store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"

namespace console {
namespace {

using platform::RegistryKey;
using platform::RegistryStore;
using platform::RegistryTree;
using platform::RegistryValue;
using platform::testing::TestHome;

const std::string kLower(64, 'c');
const std::string kUpper(64, 'C');

// What another program (or an older one) may have written: any case.
void StoreRaw(RegistryStore& store, const char* key_name, const std::string& name, const std::string& value) {
  ASSERT_TRUE(store.Update([&](RegistryTree& tree) {
    return tree.CreateKey(key_name)->SetValue(name, RegistryValue::String(value));
  }));
}

TEST(CertificatePinStoreTest, FingerprintsOfEitherCaseAreReadAndKeptInLowerCase) {
  TestHome home;
  RegistryStore store(home.config() + "/holvane");
  CertificatePinStore pins(store);
  StoreRaw(store, kPinsKey, "10.0.0.1:443", kUpper);
  StoreRaw(store, kRoomPinsKey, "demo", kUpper);
  EXPECT_EQ(pins.Find("10.0.0.1:443"), kLower);
  EXPECT_EQ(pins.All(), (std::map<std::string, std::string>{{"10.0.0.1:443", kLower}}));
  EXPECT_EQ(pins.AllRooms(), (std::map<std::string, std::string>{{"demo", kLower}}));

  ASSERT_TRUE(pins.Save("10.0.0.2:443", kUpper));
  // Rooms are kept by their nickname folded to lower case.
  ASSERT_TRUE(pins.SaveRoom("Other.Room", kUpper));
  EXPECT_EQ(pins.Find("10.0.0.2:443"), kLower);
  EXPECT_EQ(pins.AllRooms().at("other.room"), kLower);

  for (const char* room : {"", "a room", "back\\slash", "tab\tin"}) {
    EXPECT_FALSE(pins.SaveRoom(room, kLower)) << room;
  }
  EXPECT_FALSE(pins.SaveRoom("demo", std::string(64, 'g')));
}

// A store that fails its check sum, or is cut short, is set aside with every
// pin in it: from then on no certificate may pass as a first sight.
TEST(CertificatePinStoreTest, ASetAsideStoreMeansPinsMayHaveBeenLost) {
  TestHome home;
  const std::string folder = home.config() + "/holvane";
  std::string notices;
  RegistryStore store(folder, [&](const std::string& notice) { notices += notice; });
  CertificatePinStore pins(store);
  ASSERT_TRUE(pins.Save("10.0.0.1:443", kLower));
  EXPECT_FALSE(pins.MayHaveLostPins());

  std::string text = platform::testing::ReadFile(store.path());
  text.resize(text.size() - 5);  // cut short
  platform::testing::WriteFile(store.path(), text);
  EXPECT_TRUE(pins.MayHaveLostPins());
  EXPECT_TRUE(pins.All().empty());
  EXPECT_NE(notices.find("kept as"), std::string::npos) << notices;

  // A new pin does not make the lost ones whole again.
  ASSERT_TRUE(pins.Save("10.0.0.1:443", kLower));
  EXPECT_TRUE(pins.MayHaveLostPins());
}

}  // namespace
}  // namespace console
