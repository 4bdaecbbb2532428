// Saving the entries of an address list that are not removed, one per line.
//
// Each entry that is not removed is written as its bytes followed by CR LF, in list order.
//
// Where a save goes:
// - A link is written through: the file it names (at the end of every link in a row) is
//   saved, and the link stays. A link that names no file yet makes that file.
// - A regular file, or a name that does not exist yet, is replaced atomically: the list is
//   written to a temporary file beside it, which takes the old file's owner (where the process
//   may give it), group and permissions, is synced, and is renamed over it only once it is
//   complete; then the folder is synced, so the new file stays after a crash. On any failure,
//   and on SIGINT, SIGTERM, SIGHUP or SIGPIPE (see temp_file_cleanup.h), the old file is untouched
//   and no temporary file is left behind. A file with several names (hard links) is replaced under
//   the name given: the other names keep the old list.
// - Anything else (a device, a pipe, a terminal) is written in place, in order, with no
//   temporary file. A name of one of the process's open descriptors (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N) writes to that descriptor where it stands, so a file opened
//   for appending is appended to; a socket is refused (ENXIO), as opening one by name is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_error.h"
#include "core/progress.h"
#include "core/temp_file_cleanup.h"
#include "list/address_list.h"

namespace brisko {

// Progress is reported at every list index divisible by this.
inline constexpr int kSaveReportEvery = 1500;

struct SaveResult {
  int32_t written = 0;             // entries written
  std::optional<FileError> error;  // set when the file could not be written
};

// Line ends the saver can write: CR LF, as the window always writes, or LF.
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

SaveResult saveListFile(const std::string& path, const AddressList& list, Progress& progress,
                        std::string_view lineEnd = kCrLf);

// The first half of saveListFile (see PendingSave below).
class PendingSave;
SaveResult prepareListFile(const std::string& path, const AddressList& list, Progress& progress,
                           PendingSave& pending, std::string_view lineEnd = kCrLf);

// Writes the list to an open descriptor (standard output, say), which stays open.
SaveResult saveListTo(int fd, const AddressList& list, Progress& progress,
                      std::string_view lineEnd = kCrLf);

// Writing other files the same safe way.
// A failed write inside a FileBody; carries errno.
struct WriteFailure {
  int err;
};
// Writes all of data to fd, retrying short writes; throws WriteFailure.
void writeAllOrThrow(int fd, const char* data, size_t size);
// Fills the open file fd and returns the count to report; throws WriteFailure on failure.
using FileBody = std::function<int32_t(int fd)>;
// Writes path as saveListFile does: an existing regular file is replaced atomically and kept
// as it was on any failure; other targets are written in place.
SaveResult saveFileWith(const std::string& path, const FileBody& body);

// A save in two halves, for files that must change together: prepareFileWith writes and syncs
// the temporary file, commit() renames it into place and syncs the folder. A target written in
// place is written by prepareFileWith, and commit() has nothing left to do. A pending save
// that is never committed leaves the target untouched and removes its temporary file.
class PendingSave {
 public:
  PendingSave() = default;
  ~PendingSave();
  PendingSave(const PendingSave&) = delete;
  PendingSave& operator=(const PendingSave&) = delete;

  // Puts the file in place and syncs its folder: putInPlace(), then syncFolder().
  std::optional<FileError> commit();
  // Renames the temporary file over the target; on failure the target is as it was.
  std::optional<FileError> putInPlace();
  // Syncs the folder of a file put in place, so that a crash cannot bring the old file back.
  // Reported only when the sync itself fails (an I/O error): a folder that cannot be opened
  // for it, or a file system that does not sync folders, leaves nothing more to do.
  std::optional<FileError> syncFolder();

 private:
  friend SaveResult prepareFileWith(const std::string& path, const FileBody& body,
                                    PendingSave& pending);
  void discard();
  std::string temp_;                   // the temporary file, while one waits to be renamed
  std::string target_;                 // the name it takes
  bool renamed_ = false;               // put in place, its folder not synced yet
  TempFileRegistration registration_;  // the temporary file, for the signal handler
};
// The first half of saveFileWith; pending must hold no save yet.
SaveResult prepareFileWith(const std::string& path, const FileBody& body, PendingSave& pending);

// Where a save to path goes, by the rules above: the descriptor it names, or the file name it
// writes after following links; an error when the links go round in circles.
struct SaveTarget {
  int descriptor = -1;  // >= 0: an open descriptor of the process
  std::string path;     // otherwise: the name the file is saved under
  std::optional<FileError> error;
};
SaveTarget resolveSaveTarget(const std::string& path);
// Fills an open descriptor, which stays open, reporting failures as saveFileWith does.
SaveResult saveToWith(int fd, const FileBody& body);

}  // namespace brisko
