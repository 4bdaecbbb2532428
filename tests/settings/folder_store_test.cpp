// The remembered dialog folder in the settings file, beside the keywords, and across a
// restart of the controller; and the running system's answers to the start-folder rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <filesystem>

#include "settings/settings_folder_store.h"
#include "settings/settings_keyword_store.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::TempDir;

// The keyword store and the folder store share one file here, so writing the folder must leave the
// keywords as they were, and QSettings reading the file itself must find the folder under
// "folders/last".
TEST(SettingsFolderStore, KeepsTheFolderUnderItsOwnKeyBesideTheKeywords) {
  TempDir dir;
  const std::string file = dir.file("brisko.ini");
  auto keywords = SettingsKeywordStore::atFile(file);
  keywords.write("junk,");
  auto folders = SettingsFolderStore::atFile(file);
  EXPECT_EQ(folders.read(), std::nullopt);
  // The non-ASCII bytes and the comma make sure the text comes back whole, both through a fresh
  // store and through QSettings directly.
  const std::string folder = "/data/l\xc3\xa4sts, new";  // UTF-8 and a comma
  folders.write(folder);
  // A new store on the same file, so the value is read from disk and not from the object that
  // wrote it.
  EXPECT_EQ(SettingsFolderStore::atFile(file).read(), folder);
  EXPECT_EQ(keywords.read(), "junk,");
  QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
  EXPECT_EQ(raw.value("folders/last").toString().toStdString(), folder);
}

// The first session picks a list through the browse dialog and unloads. The second, built on the
// same file, must open its dialog in that list's folder with no file name filled in.
TEST(SettingsFolderStore, RememberedFolderSurvivesARestart) {
  TempDir dir;
  const std::string file = dir.file("brisko.ini");
  std::filesystem::create_directories(dir.path() / "lists");
  const std::string list = dir.write("lists/list.txt", "a@example.com\n");
  SystemFolders system;
  {
    FakeWindow window;
    auto keywords = SettingsKeywordStore::atFile(file);
    auto folders = SettingsFolderStore::atFile(file);
    MainController controller(window, keywords, builtAppInfo("/"), {});
    controller.rememberFoldersIn(folders, system);
    controller.Form_Load();
    // The fake window answers the next open dialog with this path.
    window.openAnswers.push_back(list);
    controller.cmdBrowse_Click();
    ASSERT_TRUE(controller.listLoaded());
    // The first session ends here. Everything the second one knows comes from the file.
    controller.Form_Unload();
  }
  FakeWindow window;
  auto keywords = SettingsKeywordStore::atFile(file);
  auto folders = SettingsFolderStore::atFile(file);
  MainController controller(window, keywords, builtAppInfo("/"), {});
  controller.rememberFoldersIn(folders, system);
  controller.Form_Load();
  // No answer is queued this time. The test only looks at what the dialog was asked to show.
  controller.cmdBrowse_Click();
  ASSERT_EQ(window.openRequests.size(), 1u);
  EXPECT_EQ(window.openRequests[0].initialDir, (dir.path() / "lists").string());
  EXPECT_EQ(window.openRequests[0].fileName, "");
}

// These checks run against the real file system. A file, a missing path and the empty string are
// not folders.
TEST(SystemFolders, AnswersFromTheFileSystem) {
  TempDir dir;
  const std::string file = dir.write("f.txt", "x");
  SystemFolders system;
  EXPECT_TRUE(system.isFolder(dir.path().string()));
  EXPECT_TRUE(system.isWritableFolder(dir.path().string()));
  EXPECT_FALSE(system.isFolder(file));
  EXPECT_FALSE(system.isWritableFolder(file));
  EXPECT_FALSE(system.isFolder((dir.path() / "gone").string()));
  EXPECT_FALSE(system.isFolder(""));
  EXPECT_FALSE(system.homeFolder().empty());
  EXPECT_TRUE(system.isOwnFolder(dir.path().string()));
  // "/" belongs to root, so it counts as the user's own folder only when the effective user id is
  // 0.
  EXPECT_EQ(system.isOwnFolder("/"), ::geteuid() == 0);  // root's own folder
  EXPECT_EQ(system.userIsRoot(), ::geteuid() == 0);
}

}  // namespace
}  // namespace brisko
