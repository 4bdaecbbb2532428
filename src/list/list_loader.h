// Loading a list file into a new address list.
//
// The file is a series of fields. A field ends at a comma or a line end (CR, LF or CR LF).
// Spaces before a field are skipped. A field that starts with a double quote runs to the next
// double quote on its line (commas inside stay); when only spaces follow that closing quote up
// to the field's end, the quotes are dropped, and when other text follows, the field is kept as
// it stands, quotes included. A quote that does not close on its line runs to the end of the
// line and is dropped. No quote reaches past its line. Every value is trimmed of leading and
// trailing spaces (spaces only; tabs stay). A UTF-8 byte-order mark at the very start of the
// file is skipped. Each byte is one character: files of any encoding load byte for byte.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_error.h"
#include "core/progress.h"
#include "list/address_list.h"
#include "list/table.h"

namespace brisko {

// Fields read between two growths of the list; progress is reported at two points of each.
inline constexpr int kLoadChunk = 2000;
inline constexpr int kLoadReportEvery = 1499;
// A load's progress: each field or row read is counted, and the share of the size bytes read
// and the count are reported at the same two points of each chunk of kLoadChunk.
class LoadReports {
 public:
  LoadReports(Progress& progress, size_t size)
      : progress_(progress), length_(static_cast<double>(size)) {}
  // One more read; pos is where the reading has got to.
  void counted(size_t pos) {
    const int32_t chunkIndex = indexInChunk_;
    indexInChunk_ = indexInChunk_ + 1 == kLoadChunk ? 0 : indexInChunk_ + 1;
    ++n_;
    if (chunkIndex == 0 || chunkIndex == kLoadReportEvery) {
      progress_.setValue(percentage(static_cast<double>(pos), length_));
      progress_.setStatus(StatusText{"Loaded ", n_, " lines from file."});
      progress_.yield();
    }
  }

 private:
  Progress& progress_;
  const double length_;
  int32_t n_ = 0;
  int32_t indexInChunk_ = 0;  // the read's index within its chunk
};

// The window's list files must be smaller than this.
inline constexpr size_t kMaxListFileSize = size_t{1} << 31;

struct LoadResult {
  AddressList list;                // the whole file's entries; empty on failure
  std::optional<FileError> error;  // set when the file could not be loaded
  // With the error, when a table was refused for a long field (see TableShape).
  std::optional<LongField> longField;
  // With the error, when the file was to be read as a plain list unless it looks like a table
  // (see TableLike), and does.
  std::optional<TableGuess> tableLike;
  // With the error, of several files loaded as one: the one it concerns.
  size_t failedInput = 0;
};

// Whether a file read as a plain list may look like a table: the window asks first, so its
// loads take any; brisko-clean refuses one given without --column or --plain, rather than
// write its fields one a line over it.
enum class TableLike { Load, Refuse };

// What a name may lead to: the window loads regular files only (a link to one is fine), and
// a device, pipe or socket fails at once, before anything waits on it; the command line
// reads pipes and devices too. The window's files stay under 2 GiB (kMaxListFileSize); the
// command line's may be as large as memory allows (see maxListSize).
enum class FileKinds { RegularOnly, Any };
// The size a list file loaded for kinds must stay under.
inline constexpr size_t maxListSize(FileKinds kinds) {
  return kinds == FileKinds::RegularOnly ? kMaxListFileSize : size_t{Entry::kMaxLoaded};
}

// Reads the whole file named by path. Nothing is returned but a complete list or an error.
// A regular file whose size or time of change differs after the read from before it fails
// with fileChangedError(): the list would hold a mix of two versions, or a cut-off entry.
// With a table shape, the file is read as a table (list/table.h): one entry per row. A file in
// UTF-16 or UTF-32 (by its byte-order mark) fails with otherEncodingError(), table or not.
LoadResult loadListFile(const std::string& path, Progress& progress,
                        FileKinds kinds = FileKinds::Any,
                        const std::optional<TableShape>& table = std::nullopt,
                        TableLike tableLike = TableLike::Load);

// The same for an open descriptor (standard input, say), read to its end and left open.
LoadResult loadListFrom(int fd, Progress& progress, FileKinds kinds = FileKinds::Any,
                        const std::optional<TableShape>& table = std::nullopt,
                        TableLike tableLike = TableLike::Load);

// The bytes of an open file as the loads read them, with their checks (a folder, a file too
// large or changed while read, a pipe where only regular files are taken, UTF-16 or UTF-32 by
// its byte-order mark): size bytes followed by kSpareBytes spare ones, or the error.
struct ListBytes {
  std::unique_ptr<char[]> buffer;
  size_t size = 0;
  // The commas, LFs and CRs no LF follows among them, counted as they were read (while they
  // were still in the cache), which the plain list's split would count again otherwise.
  std::optional<size_t> fieldEnds;
  std::optional<FileError> error;
};
ListBytes readListBytes(int fd, FileKinds kinds);
// Whether bytes look like a table, for a load that refuses one (TableLike::Refuse): the
// guess, with result's error and tableLike set.
std::optional<TableGuess> refusedAsTable(std::string_view bytes, LoadResult& result);
// Parses bytes read (as readListBytes gives them) into result's list, as a table with a
// shape; an empty list is an error.
LoadResult parseLoaded(std::unique_ptr<char[]> buffer, size_t size, Progress& progress,
                       const std::optional<TableShape>& table,
                       std::optional<size_t> fieldEnds = std::nullopt);

// Several files loaded as one list, in the order given: each read as loadListFile reads one
// ("-": standardInput, at most once), then their bytes joined, a line end put between two
// where the first lacks one; a table's files must all have the first file's header, which only
// the first keeps (a UTF-8 byte-order mark likewise). The list's sources() name each file,
// so that lines are counted in their own file. An error names its input (failedInput).
LoadResult loadListFiles(const std::vector<std::string>& paths, int standardInput,
                         Progress& progress, FileKinds kinds = FileKinds::Any,
                         const std::optional<TableShape>& table = std::nullopt,
                         TableLike tableLike = TableLike::Load);

// Why the header of a later table file (other, its fields) differs from the first file's;
// empty when it does not.
std::string headerDifference(const std::vector<std::string>& first,
                             const std::vector<std::string>& other);

// The status text after a load: "Loaded N addresses.", or for a table "Loaded N rows (column
// "Email").".
std::string loadedStatusText(const AddressList& list);

// Up to max bytes from the start of a regular file (a look at its first line before it is
// loaded); nothing when it cannot be read or is no regular file.
std::optional<std::string> readFileStart(const std::string& path, size_t max);

// Bytes a buffer given to parseListBuffer holds beyond the text, for reading ahead.
inline constexpr size_t kSpareBytes = 64;

// Splits bytes into entries. buffer holds size bytes followed by kSpareBytes spare bytes; the
// list takes the buffer and its entries point into it. Reports progress as a load does.
// fieldEnds, when given, is the bytes' count of field ends (see ListBytes), which then is not
// counted again.
AddressList parseListBuffer(std::unique_ptr<char[]> buffer, size_t size, Progress& progress,
                            std::optional<size_t> fieldEnds = std::nullopt);

// The same for text held elsewhere (copied first).
AddressList parseListText(std::string_view text, Progress& progress);

}  // namespace brisko
