// The stored keyword list: its text format and the settings file behind it.
#include <gtest/gtest.h>

#include "settings/settings_keyword_store.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::TempDir;
using Texts = std::vector<std::string>;

TEST(KeywordFormat, EachKeywordFollowedByAComma) {
  EXPECT_EQ(formatKeywords({"junk", "@junk.example", ".info"}), "junk,@junk.example,.info,");
  EXPECT_EQ(formatKeywords({}), "");
  EXPECT_EQ(formatKeywords({"a", "a"}), "a,a,");
}

TEST(KeywordFormat, ParsingDropsTheLastCharacterAndEmptyPieces) {
  struct Case {
    std::string stored;
    Texts keywords;
  };
  const Case cases[] = {
      {"junk,@junk.example,", {"junk", "@junk.example"}},
      {"a,,b,", {"a", "b"}},
      {"", {}},
      {",", {}},
      {"a,a,", {"a", "a"}},
      {"abc", {"ab"}},  // the last character goes, whatever it is
  };
  for (const auto& c : cases) EXPECT_EQ(parseKeywords(c.stored), c.keywords) << c.stored;
}

TEST(SettingsKeywordStore, StoresOneTextUnderPrefsFilters) {
  TempDir dir;
  const std::string file = dir.file("brisko.ini");
  {
    auto store = SettingsKeywordStore::atFile(file);
    EXPECT_FALSE(store.read());
    saveKeywords(store, {"junk", "@junk.example"});
  }
  const std::string text = test::readFile(file);
  EXPECT_NE(text.find("[prefs]"), std::string::npos) << text;
  auto store = SettingsKeywordStore::atFile(file);
  EXPECT_EQ(store.read(), std::optional<std::string>("junk,@junk.example,"));
  Texts loaded{"kept"};
  loadKeywords(store, loaded);
  EXPECT_EQ(loaded, (Texts{"kept", "junk", "@junk.example"}));

  saveKeywords(store, {});
  EXPECT_EQ(store.read(), std::optional<std::string>(""));
}

TEST(SettingsKeywordStore, ReadsAHandEditedUnquotedValue) {
  TempDir dir;
  const std::string file = dir.write("brisko.ini", "[prefs]\nfilters=a,b,\n");
  auto store = SettingsKeywordStore::atFile(file);
  EXPECT_EQ(store.read(), std::optional<std::string>("a,b,"));
  // An item starting with a single "@" makes Qt read a list of values, not of texts.
  const std::string at = dir.write("at.ini", "[prefs]\nfilters=junk,@junk.example,\n");
  EXPECT_EQ(SettingsKeywordStore::atFile(at).read(),
            std::optional<std::string>("junk,@junk.example,"));
}

TEST(SettingsKeywordStore, UnreadableStoreLoadsNothing) {
  TempDir dir;
  auto store = SettingsKeywordStore::atFile(dir.path().string());  // a folder, not a file
  Texts loaded;
  loadKeywords(store, loaded);
  EXPECT_TRUE(loaded.empty());
  saveKeywords(store, {"x"});  // ignored, no throw
}

}  // namespace
}  // namespace brisko
