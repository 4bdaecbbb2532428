// The system's own file calls, in use unless a test has put others in their place.
#include "core/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace brisko {
namespace {

// Each wrapper gives a system call a plain function address with the table's fixed signature;
// ::open itself takes variable arguments.
int systemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int systemMkstemp(char* pathTemplate) { return ::mkstemp(pathTemplate); }
int systemFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int systemStat(const char* path, struct stat* st) { return ::stat(path, st); }
int systemLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
ssize_t systemReadlink(const char* path, char* buffer, size_t size) {
  return ::readlink(path, buffer, size);
}
int systemAccess(const char* path, int mode) { return ::access(path, mode); }
ssize_t systemRead(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t systemWrite(int fd, const void* data, size_t count) { return ::write(fd, data, count); }
int systemSyncFileRange(int fd, off_t offset, off_t count, unsigned int flags) {
  return ::sync_file_range(fd, offset, count, flags);
}
int systemFchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int systemFchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int systemFdatasync(int fd) { return ::fdatasync(fd); }
int systemFsync(int fd) { return ::fsync(fd); }
int systemClose(int fd) { return ::close(fd); }
int systemRename(const char* from, const char* to) { return ::rename(from, to); }
int systemUnlink(const char* path) { return ::unlink(path); }

// Positional initialisation follows the order of FileSystem's members, so adding or moving a
// member there needs the same change here.
constexpr FileSystem kSystemFileSystem{
    systemOpen,      systemMkstemp, systemFstat, systemStat,          systemLstat,  systemReadlink,
    systemAccess,    systemRead,    systemWrite, systemSyncFileRange, systemFchmod, systemFchown,
    systemFdatasync, systemFsync,   systemClose, systemRename,        systemUnlink,
};

}  // namespace

const FileSystem& systemFileSystem() { return kSystemFileSystem; }

namespace detail {
// Set when the program is built rather than at start-up, so fileSystem() already works during
// other static initialisation, before main.
constinit const FileSystem* activeFileSystem = &kSystemFileSystem;
}

// Equal strings match at once, without touching the file system.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const auto full = [&](const std::string& name) {
    // absolute() resolves the name against the current folder. weakly_canonical() then follows
    // links and removes "." and ".." for the part of the path that exists, so "dir/../list.txt"
    // and "list.txt" compare equal.
    const auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
    // If either step failed, the name's lexical form is compared instead, without being made
    // absolute.
    return ec ? std::filesystem::path(name).lexically_normal() : path;
  };
  return a == b || full(a) == full(b);
}

}  // namespace brisko
