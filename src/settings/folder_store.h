// The folder the file dialogs start in: the folder of the list last loaded or saved, kept
// between runs, unless it is gone or a system folder; else the executable's folder when it is
// the user's own, writable and no system folder, and the user is not root; else the user's
// home folder. A system folder (/usr, /bin, /opt, /etc...) holds programs, not lists, and root
// can write anywhere: a list saved there by mistake is hard to find and may harm the system.
// No Qt: the store and the questions asked of the file system are interfaces, so tests can
// answer them.
#pragma once

#include <optional>
#include <string>

namespace brisko {

// The remembered folder in the per-user settings store (its own key, apart from the keywords).
class FolderStore {
 public:
  virtual ~FolderStore() = default;
  // The remembered folder (local file-name bytes); nothing when none is kept or unreadable.
  virtual std::optional<std::string> read() = 0;
  virtual void write(const std::string& folder) = 0;
};

// What the start-folder rule asks of the file system.
class FolderSystem {
 public:
  virtual ~FolderSystem() = default;
  virtual bool isFolder(const std::string& path) const = 0;
  virtual bool isWritableFolder(const std::string& path) const = 0;
  // Whether the folder belongs to the user running the program.
  virtual bool isOwnFolder(const std::string& path) const = 0;
  virtual bool userIsRoot() const = 0;
  virtual std::string homeFolder() const = 0;
};

// The running system's answers: stat, access(W_OK), the effective user, $HOME (else the
// password entry).
class SystemFolders final : public FolderSystem {
 public:
  bool isFolder(const std::string& path) const override;
  bool isWritableFolder(const std::string& path) const override;
  bool isOwnFolder(const std::string& path) const override;
  bool userIsRoot() const override;
  std::string homeFolder() const override;
};

// Whether a path lies in a folder of the system's own (/, /usr, /bin, /sbin, /lib..., /opt,
// /etc, /var, /boot, /srv, /snap, /proc, /sys, /dev, /run), where no list belongs.
bool isSystemFolder(const std::string& path);

// The folder part of a file path: everything before the last '/', "/" for a file at the
// root, empty when the path names no folder.
std::string folderOf(const std::string& filePath);

// Where a file dialog starts (see the top of this file). Store failures count as nothing
// remembered.
std::string startFolder(FolderStore& store, const FolderSystem& system,
                        const std::string& executableDir);

// Remembers the folder of filePath; every failure is ignored.
void rememberFolderOf(FolderStore& store, const std::string& filePath);

}  // namespace brisko
