// The start-folder rule and the running system's answers to it.
#include "settings/folder_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brisko {

bool SystemFolders::isFolder(const std::string& path) const {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemFolders::isWritableFolder(const std::string& path) const {
  return isFolder(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string SystemFolders::homeFolder() const {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string folderOf(const std::string& filePath) {
  const auto slash = filePath.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return filePath.substr(0, slash);
}

std::string startFolder(FolderStore& store, const FolderSystem& system,
                        const std::string& executableDir) {
  std::optional<std::string> remembered;
  try {
    remembered = store.read();
  } catch (...) {
  }
  if (remembered && !remembered->empty() && system.isFolder(*remembered)) return *remembered;
  if (system.isWritableFolder(executableDir)) return executableDir;
  return system.homeFolder();
}

void rememberFolderOf(FolderStore& store, const std::string& filePath) {
  const std::string folder = folderOf(filePath);
  if (folder.empty()) return;
  try {
    store.write(folder);
  } catch (...) {
  }
}

}  // namespace brisko
