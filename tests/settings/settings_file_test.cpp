// A settings file that cannot be read: the command line's reader reports why, and the window's
// stores, which ignore it at start-up, never write over it (writing would replace the keywords
// and everything else it holds with the few values written).
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "settings/ini_keyword_store.h"
#include "settings/settings_folder_store.h"
#include "settings/settings_keyword_store.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::readFile;
using test::TempDir;

const std::string kStored = "[prefs]\nfilters=\"junk,spam,\"\n\n[folders]\nlast=/lists\n";

TEST(SettingsFile, ReadErrorsByWhatStandsInTheFilesPlace) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;  // puts something at the file's place
    std::optional<std::string> text;
    std::string error;  // empty: none
  };
  const Case cases[] = {
      {"no file yet", [](const std::string&) {}, std::nullopt, ""},
      {"a settings file", [](const std::string& p) { std::ofstream(p) << kStored; }, "junk,spam,",
       ""},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, std::nullopt,
       "Error 21. Is a directory"},
      {"a pipe, not waited on",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, std::nullopt,
       "Error 19. Not a regular file: Brisko reads files, not devices, pipes or sockets."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("brisko.ini");
    c.make(file);
    const auto stored = IniKeywordStore(file).readStored();
    EXPECT_EQ(stored.text, c.text);
    EXPECT_EQ(stored.error ? stored.error->message() : "", c.error);
    EXPECT_EQ(settingsFileMayBeWritten(file), c.error.empty());
  }
}

// Runs check as a user who may write the file but not read it; returns its exit status.
int asUserWhoCannotRead(const std::string& file, const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0) {
      // Root reads everything: the check runs as nobody, who owns the file.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    }
    if (::access(file.c_str(), R_OK) == 0 || ::access(file.c_str(), W_OK) != 0) ::_exit(101);
    ::_exit(check());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The window reads its keywords at start and writes them at the end: a file it could not read
// at start is not written at the end, even if it can be read by then (its owner fixed its
// permissions meanwhile), or the keywords the window never saw would be replaced.
TEST(SettingsFile, UnreadableFileIsReportedAndNeverWrittenOver) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string file = dir.write("brisko.ini", kStored);
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  const int status = asUserWhoCannotRead(file, [&] {
    const auto stored = IniKeywordStore(file).readStored();
    if (!stored.error || stored.error->message() != "Error 13. Permission denied") return 1;
    auto keywords = SettingsKeywordStore::atFile(file);
    std::vector<std::string> loaded;
    loadKeywords(keywords, loaded);
    if (!loaded.empty()) return 2;
    SettingsFolderStore::atFile(file).write("/elsewhere");
    if (::chmod(file.c_str(), 0600) != 0) return 3;
    saveKeywords(keywords, {"new"});
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(file), kStored);
}

}  // namespace
}  // namespace brisko
