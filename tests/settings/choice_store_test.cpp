// The window's remembered choices in the settings file, through QSettings.
#include <gtest/gtest.h>

#include "settings/settings_choice_store.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

TEST(SettingsChoiceStore, KeepsAChoiceUnderItsKeyBesideTheRest) {
  test::TempDir dir;
  const std::string file = dir.write("brisko.ini", "[prefs]\nfilters=\"junk,\"\n");
  auto store = SettingsChoiceStore::atFile(file);
  EXPECT_FALSE(store.read("validate/rules"));
  store.write("validate/rules", "current");
  EXPECT_EQ(store.read("validate/rules"), "current");
  const std::string text = test::readFile(file);
  EXPECT_NE(text.find("[validate]\nrules=current\n"), std::string::npos) << text;
  EXPECT_NE(text.find("filters=\"junk,\""), std::string::npos) << text;  // the rest kept
}

}  // namespace
}  // namespace brisko
