// Where the open and save dialogs start: the remembered folder while it exists (and is no
// system folder), else the executable's folder when it is the user's own, writable and no
// system folder, and the user is not root, else home; and which folder is remembered after a
// load and after a save.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::ListedFolders;
using test::MemoryFolderStore;
using test::MemoryKeywordStore;
using test::TempDir;

TEST(DialogStartFolder, RememberedFolderThenTheUsersExecutableFolderThenHome) {
  struct Case {
    const char* what;
    std::optional<std::string> remembered;
    bool rememberedExists;
    std::string exe;
    bool exeWritable;
    bool exeOwn;
    bool root;
    std::string expected;
  };
  const std::string apps = "/home/user/apps/brisko";
  const Case cases[] = {
      {"remembered folder", "/data/lists", true, apps, true, true, false, "/data/lists"},
      {"remembered folder, read-only", "/data/lists", true, apps, false, true, false,
       "/data/lists"},
      {"vanished, writable executable folder", "/data/gone", false, apps, true, true, false, apps},
      {"vanished, read-only executable folder", "/data/gone", false, apps, false, true, false,
       "/home/user"},
      {"none, writable executable folder", std::nullopt, false, apps, true, true, false, apps},
      {"none, read-only executable folder", std::nullopt, false, apps, false, true, false,
       "/home/user"},
      {"empty value", std::string(), false, apps, false, true, false, "/home/user"},
      // Never a system folder, nor another user's folder, nor the executable's folder as root.
      {"writable /opt", std::nullopt, false, "/opt/brisko", true, true, false, "/home/user"},
      {"/usr/bin as root", std::nullopt, false, "/usr/bin", true, true, true, "/home/user"},
      {"own folder as root", std::nullopt, false, apps, true, true, true, "/home/user"},
      {"another user's writable folder", std::nullopt, false, apps, true, false, false,
       "/home/user"},
      {"remembered system folder", "/usr/share/doc", true, apps, true, true, false, apps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow window;
    MemoryKeywordStore keywords;
    MemoryFolderStore folders;
    folders.value = c.remembered;
    ListedFolders system;
    system.folders.insert(c.exe);  // the executable's folder is always there
    if (c.exeWritable) system.writable.insert(c.exe);
    if (!c.exeOwn) system.notOwn.insert(c.exe);
    system.root = c.root;
    if (c.rememberedExists) system.folders.insert(*c.remembered);
    MainController controller(window, keywords, AppInfo{1, 5, 34, c.exe}, {});
    controller.rememberFoldersIn(folders, system);
    controller.Form_Load();

    controller.cmdBrowse_Click();    // cancelled
    controller.cmdSaveList_Click();  // cancelled
    ASSERT_EQ(window.openRequests.size(), 1u);
    ASSERT_EQ(window.saveRequests.size(), 1u);
    EXPECT_EQ(window.openRequests[0].initialDir, c.expected);
    EXPECT_EQ(window.saveRequests[0].initialDir, c.expected);
    EXPECT_EQ(folders.value, c.remembered);  // a cancelled dialog remembers nothing
  }
  for (const char* system : {"/", "/usr", "/usr/local/bin", "/opt/x", "/etc", "/var/tmp"}) {
    EXPECT_TRUE(isSystemFolder(system)) << system;
  }
  for (const char* user : {"/home/ann", "/tmp", "/data/usr", "/optical", "/srvdata"}) {
    EXPECT_FALSE(isSystemFolder(user)) << user;
  }
}

TEST(DialogStartFolder, FolderOfTheListLastLoadedOrSavedIsRemembered) {
  TempDir dir;
  const auto in = dir.path() / "in";
  const auto out = dir.path() / "out";
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  const std::string list = dir.write("in/list.txt", "b@example.com\na@example.com\n");

  FakeWindow window;
  MemoryKeywordStore keywords;
  MemoryFolderStore folders;
  SystemFolders system;
  MainController controller(window, keywords, AppInfo{1, 5, 34, dir.path().string()}, {});
  controller.rememberFoldersIn(folders, system);
  controller.Form_Load();

  window.openAnswers.push_back(list);
  controller.cmdBrowse_Click();
  ASSERT_TRUE(controller.listLoaded());
  EXPECT_EQ(folders.value, in.string());

  // The save dialog proposes a new name beside the loaded file; the save remembers its own
  // folder, and the next save proposes the name saved to.
  window.saveAnswers.push_back((out / "clean.txt").string());
  controller.cmdSaveList_Click();
  ASSERT_EQ(window.saveRequests.size(), 1u);
  EXPECT_EQ(window.saveRequests[0].fileName, cleanFileFor(list));
  EXPECT_EQ(window.saveRequests[0].initialDir, in.string());
  EXPECT_EQ(folders.value, out.string());
  controller.cmdSaveList_Click();  // cancelled
  EXPECT_EQ(window.saveRequests[1].fileName, (out / "clean.txt").string());

  // A load that fails keeps the folder of the last good one.
  window.openAnswers.push_back((in / "missing.txt").string());
  controller.cmdBrowse_Click();
  ASSERT_EQ(window.openRequests.size(), 2u);
  EXPECT_EQ(window.openRequests[1].initialDir, out.string());
  // Browse... proposes the list loaded, not the file just saved.
  EXPECT_EQ(window.openRequests[1].fileName, list);
  EXPECT_EQ(window.messages.back().title, "File Access Error");
  EXPECT_EQ(folders.value, out.string());

  // A save that fails remembers nothing either.
  window.saveAnswers.push_back("/dev/full");
  controller.cmdSaveList_Click();
  EXPECT_EQ(folders.value, out.string());
}

TEST(DialogStartFolder, FolderOfAPath) {
  EXPECT_EQ(folderOf("/data/lists/a.txt"), "/data/lists");
  EXPECT_EQ(folderOf("/a.txt"), "/");
  EXPECT_EQ(folderOf("a.txt"), "");
  EXPECT_EQ(folderOf("rel/a.txt"), "rel");
}

}  // namespace
}  // namespace brisko
