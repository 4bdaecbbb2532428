// The system calls by which list files are read and written. The loader and the saver make
// them through one table so that a test can put calls that fail in their place; the program
// itself always runs with the system's own calls. The calls are made once per buffer (up to
// the whole file when reading, 1 MiB when writing), never per entry, so the indirection costs
// nothing measurable.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace brisko {

struct FileSystem {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*mkstemp)(char* pathTemplate);  // creates and opens a new file named after the template
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);   // follows links
  int (*lstat)(const char* path, struct stat* st);  // the link itself
  ssize_t (*readlink)(const char* path, char* buffer, size_t size);
  int (*access)(const char* path, int mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* data, size_t count);
  int (*syncFileRange)(int fd, off_t offset, off_t count, unsigned int flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);  // syncs a folder once a file has been renamed into it
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The system's own calls.
const FileSystem& systemFileSystem();

namespace detail {
extern const FileSystem* activeFileSystem;
}

// The calls in use: the system's, unless a ScopedFileSystem has put others in their place.
inline const FileSystem& fileSystem() { return *detail::activeFileSystem; }

// Whether two names lead to the same file: the same path once made absolute, with links
// followed as far as they exist.
bool sameFile(const std::string& a, const std::string& b);

// Puts a table of calls in place for its lifetime (for tests), then restores the previous one.
// The table must outlive the scope.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(const FileSystem& table) : previous_(detail::activeFileSystem) {
    detail::activeFileSystem = &table;
  }
  ~ScopedFileSystem() { detail::activeFileSystem = previous_; }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  const FileSystem* previous_;
};

}  // namespace brisko
