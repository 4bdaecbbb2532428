// The Qt-free reader of the stored keyword list against the window's own store (QSettings):
// whatever the window writes, and what a user may type into the file by hand, reads the same.
#include "settings/ini_keyword_store.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <random>

#include "settings/settings_file.h"
#include "settings/settings_keyword_store.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::TempDir;
using Texts = std::vector<std::string>;

// Each list is saved through the window's QSettings store and read back by the Qt-free reader from
// the same file. The raw value must equal formatKeywords of the list, and loading must give what
// parsing that text gives. The fixed lists hold quotes, escapes, control bytes, bad UTF-8, an
// embedded NUL and texts starting with "@", which QSettings treats specially.
TEST(IniKeywordStore, ReadsWhatTheWindowWrites) {
  TempDir dir;
  std::vector<Texts> lists = {
      {"junk", "@junk.example", ".info"},
      {"@only"},
      {"@@twice", "x"},
      {},
      {"a\"b", "back\\slash", "tab\tx", "semi;colon", "eq=ual", " lead", "trail ", "new\nline"},
      {"cr\rlf\r\n", "bell\a", "caf\xe9", "\xff\x80",
       "hex\x01"
       "f",
       std::string("nul\0"
                   "1",
                   5)},
      {"@Invalid()", "@ByteArray(x)"},
  };
  // Random keywords of any byte but the comma, which no keyword can hold.
  std::mt19937 random(9);
  // The seed is fixed, so the same 150 lists come up on every run. Each list has 0 to 4 keywords
  // of 1 to 8 bytes.
  for (int n = 0; n < 150; ++n) {
    Texts list(random() % 5);
    for (auto& k : list) {
      k.resize(1 + random() % 8);
      for (auto& c : k) {
        // A comma would split the keyword in two when parsed, so that byte is drawn again.
        do c = static_cast<char>(random() % 256);
        while (c == ',');
      }
    }
    lists.push_back(list);
  }
  for (const auto& list : lists) {
    const std::string file = dir.file("brisko.ini");
    // Removing the file first makes each list go into a fresh file instead of joining the previous
    // one.
    std::remove(file.c_str());
    auto window = SettingsKeywordStore::atFile(file);
    saveKeywords(window, list);
    IniKeywordStore reader(file);
    // The file's text is printed on failure to show how QSettings encoded the list.
    const std::string shown = test::readFile(file);
    ASSERT_EQ(reader.read(), std::optional<std::string>(formatKeywords(list))) << shown;
    Texts loaded;
    // loadKeywords appends to what it is given, so this starts empty.
    loadKeywords(reader, loaded);
    EXPECT_EQ(loaded, parseKeywords(formatKeywords(list))) << shown;
  }
}

// The texts cover spaces, quotes, line continuations, CRLF, repeated sections, case in section and
// key names, escapes, a byte order mark, bad UTF-8, "@" forms, a missing key or section and an
// empty file. For each, the Qt-free reader must give exactly what QSettings gives, including no
// value.
TEST(IniKeywordStore, ReadsAHandEditedFileAsTheWindowDoes) {
  const char* files[] = {
      "[prefs]\nfilters=junk,@junk.example,\n",
      "[prefs]\nfilters=junk,spam.example,\n",
      "[prefs]\nfilters = junk , spam.example ,\n",
      "; comment\n[General]\nx=1\n[prefs]\nfilters=a,\\\n  b,\n",
      "[prefs]\nfilters=\"a,b,\" tail\n",
      "[prefs]\nfilters=\n",
      "[prefs]\r\nfilters=\"a,b,\"\r\n[prefs]\r\nfilters=\"c,\"\r\n",
      "# not a comment but no key either\n[prefs]\nfilters=one,\n",
      "[prefs]\nfilters=@@one,two,\n",
      "[prefs]\nfilters=solo\n",
      "[prefs]\nfilters=\"x\"y,\"z\",\n",
      "[prefs]\nfilters=\\101\\x42c\\q,\n",
      "[Prefs]\nfilters=a,\n",
      "[prefs]\nFilters=a,\n",
      "[prefs]\nfilters=a;b,\n",
      "[prefs]\n  filters  =  \"a,\"  \n",
      "[p%72efs]\nfilters=a,\n",
      "[prefs]\nfilters=\xe9t\xe9,\n",
      "[prefs]\nfilters=\xe9,\xa9\xa9,x\xc3\\n\xa9,\n",
      "[prefs]\nfilters=@String(a,b,)\n",
      "[prefs]\nfilters=caf\xc3\xa9,\xe2\x82\xac,\xf0\x9f\x98\x80,\n",
      "[prefs]\nfilters=@Invalid()\n",
      "[prefs]\nfilters=\"a,\nb,\"\n",
      "[prefs]\nfilters=a=b,c,\n",
      "[prefs]\nfilters=@foo\n",
      "[prefs]\nfilters=a,\\\r\nb,\r\n",
      "[ prefs ]\nfilters=a,\n",
      "\xef\xbb\xbf[prefs]\nfilters=a,\n",
      "[prefs]\nfilters=a\\\"b,\n",
      "[prefs]\nfilters=a,\\",
      "[prefs]\nfilters\n",
      "[prefs]\nfilters=a,b\n#x\n",
      "[prefs]\nfilters=\"a, b ,\"x,\n",
      "[prefs]\n\tfilters\t=\ta,\n",
      "[prefs]\nfilters=a,  ,b,\n",
      "[prefs]\nfilters=@a,b,\n",
      "[prefs]\nfilters=\\x1\\x66,\n",
      "[prefs]\nfilters=a  \\t  ,\n",
      "[prefs]\nfilters=x,y,\n[other]\nfilters=z,\n",
      "[prefs]filters=a,\n",
      "[other]\nfilters=z,\n",
      "",
  };
  TempDir dir;
  // This counter gives each text a file name of its own.
  int n = 0;
  for (const char* text : files) {
    // A file of its own each time: the window's reader keeps a file it has read while its
    // size and time stay the same.
    const std::string file = dir.write("hand" + std::to_string(++n) + ".ini", text);
    auto window = SettingsKeywordStore::atFile(file);
    EXPECT_EQ(IniKeywordStore(file).read(), window.read()) << text;
  }
}

// userSettingsFile must name the path QSettings uses for user-scope ini settings of "brisko". A
// missing path reads as no value rather than failing.
TEST(IniKeywordStore, FindsTheWindowsOwnFileAndReadsAMissingOneAsNothing) {
  EXPECT_EQ(userSettingsFile(),
            QSettings(QSettings::IniFormat, QSettings::UserScope, "brisko", "brisko")
                .fileName()
                .toStdString());
  TempDir dir;
  EXPECT_FALSE(IniKeywordStore(dir.file("missing.ini")).read());
  // A directory in the file's place also reads as no value.
  EXPECT_FALSE(IniKeywordStore(dir.path().string()).read());  // a folder
}

}  // namespace
}  // namespace brisko
