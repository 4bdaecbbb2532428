// The start-folder rule and the running system's answers to it.
#include "settings/folder_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brisko {

// Answers the start-folder rule's questions from the running system and applies the rule.
// startFolder tries the remembered folder, then the executable's folder, then the home folder;
// rememberFolderOf stores the folder of a file just loaded or saved. Every exception from the
// store is swallowed, so a broken store means nothing remembered and nothing kept. System folders
// are matched by whole path components.
bool SystemFolders::isFolder(const std::string& path) const {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemFolders::isWritableFolder(const std::string& path) const {
  return isFolder(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Compares the owner with the effective user and does not check that the path is a folder;
// startFolder pairs it with isWritableFolder, which does.
bool SystemFolders::isOwnFolder(const std::string& path) const {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

bool SystemFolders::userIsRoot() const { return ::geteuid() == 0; }

// A HOME that is set but empty falls through to the password entry, and "/" is the answer when
// neither gives a folder.
std::string SystemFolders::homeFolder() const {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// For example, "a/b.csv" gives "a", "/x.csv" gives "/", and "x.csv" gives empty.
std::string folderOf(const std::string& filePath) {
  const auto slash = filePath.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return filePath.substr(0, slash);
}

bool isSystemFolder(const std::string& path) {
  // An empty path, or one made only of slashes such as "//", counts as the root.
  if (path.empty() || path.find_first_not_of('/') == std::string::npos) return true;  // "/"
  static const char* const kSystem[] = {"/usr",    "/bin",  "/sbin", "/lib", "/lib32", "/lib64",
                                        "/libx32", "/opt",  "/etc",  "/var", "/boot",  "/srv",
                                        "/snap",   "/proc", "/sys",  "/dev", "/run"};
  for (const std::string top : kSystem) {
    // The match must end at a component boundary: "/usr" and "/usr/x" match, "/usrx" does not.
    if (path.compare(0, top.size(), top) == 0 &&
        (path.size() == top.size() || path[top.size()] == '/')) {
      return true;
    }
  }
  return false;
}

std::string startFolder(FolderStore& store, const FolderSystem& system,
                        const std::string& executableDir) {
  std::optional<std::string> remembered;
  try {
    remembered = store.read();
  } catch (...) {
  }
  // The folder the user last went to, even one of another user's (a shared folder).
  if (remembered && !remembered->empty() && system.isFolder(*remembered) &&
      !isSystemFolder(*remembered)) {
    return *remembered;
  }
  if (!system.userIsRoot() && !isSystemFolder(executableDir) && system.isOwnFolder(executableDir) &&
      system.isWritableFolder(executableDir)) {
    return executableDir;
  }
  return system.homeFolder();
}

void rememberFolderOf(FolderStore& store, const std::string& filePath) {
  const std::string folder = folderOf(filePath);
  // A bare file name names no folder, so the folder already remembered stays.
  if (folder.empty()) return;
  try {
    store.write(folder);
  } catch (...) {
  }
}

}  // namespace brisko
