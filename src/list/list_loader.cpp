// Reading and splitting list files.
#include "list/list_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "core/available_memory.h"
#include "core/background_prefault.h"
#include "core/byte_scan.h"
#include "core/counted.h"
#include "core/file_system.h"
#include "core/unique_fd.h"

namespace brisko {
namespace {

// The first quote, CR or LF at or after pos, or size.
inline size_t findQuoteOrLineEnd(const char* p, size_t pos, size_t size) {
  while (pos < size && p[pos] != '"' && p[pos] != '\r' && p[pos] != '\n') ++pos;
  return pos;
}

// A field that starts with spaces or a quote: appends it and moves pos past its delimiter.
// Quotes never reach past their line: a quote that closes on its line wraps the field only
// when nothing but spaces follows it up to the field's end (then the quotes go and commas
// inside them stay); with text after it, the field from its opening quote to its end is kept
// byte for byte, quotes included, so that no address is made up of its pieces. A quote that
// does not close on its line runs to the line's end, and only it goes.
void parseOddField(const char* p, size_t size, size_t& pos, FieldEndScanner& delimiters,
                   AddressList& list) {
  while (pos < size && p[pos] == ' ') ++pos;
  size_t begin = pos;
  size_t end;  // one past the value's last byte
  if (pos < size && p[pos] == '"') {
    const size_t close = findQuoteOrLineEnd(p, pos + 1, size);
    if (close < size && p[close] == '"') {
      const size_t stop = delimiters.next(close + 1);
      size_t after = close + 1;
      while (after < stop && p[after] == ' ') ++after;
      if (after == stop) {  // the quotes wrap the whole field
        begin = pos + 1;
        end = close;
      } else {
        end = stop;
      }
      pos = afterFieldEnd(p, stop, size);
    } else {
      begin = pos + 1;
      end = close;
      pos = afterFieldEnd(p, end, size);
    }
  } else {
    end = delimiters.next(pos);
    pos = afterFieldEnd(p, end, size);
  }
  while (begin < end && p[begin] == ' ') ++begin;
  while (end > begin && p[end - 1] == ' ') --end;
  list.appendSlice(begin, end - begin);
}

// A text encoding in which each character takes two or four bytes, known by the byte-order
// mark a file starts with: such a file read byte by byte would load NUL bytes between the
// letters.
struct WideEncoding {
  const char* name;
  const char* bytes;  // the mark, as the error names it
};
std::optional<WideEncoding> wideEncodingOf(std::string_view start) {
  // UTF-32's marks first: little-endian UTF-32's begins with UTF-16's.
  static constexpr struct {
    std::string_view mark;
    WideEncoding encoding;
  } kMarks[] = {
      {std::string_view("\xFF\xFE\0\0", 4), {"UTF-32", "FF FE 00 00"}},
      {std::string_view("\0\0\xFE\xFF", 4), {"UTF-32", "00 00 FE FF"}},
      {"\xFF\xFE", {"UTF-16", "FF FE"}},
      {"\xFE\xFF", {"UTF-16", "FE FF"}},
  };
  for (const auto& m : kMarks) {
    if (start.substr(0, m.mark.size()) == m.mark) return m.encoding;
  }
  return std::nullopt;
}

}  // namespace

AddressList parseListBuffer(std::unique_ptr<char[]> buffer, size_t size, Progress& progress,
                            std::optional<size_t> fieldEnds) {
  char* const p = buffer.get();
  std::memset(p + size, 0, kSpareBytes);
  AddressList list;
  list.adoptBytes(std::move(buffer), size);
  // An upper bound of the fields, so the list is sized once.
  const size_t fields = (fieldEnds ? *fieldEnds : countFieldEnds(p, size, ',')) + 1;
  list.reserve(fields);
  // The slots fill from the front, far slower than the helper faults them in.
  BackgroundPrefault slotPages(list.entries(), fields * sizeof(Entry));

  size_t pos = 0;
  if (std::string_view(p, size).substr(0, kUtf8Bom.size()) == kUtf8Bom) pos = kUtf8Bom.size();

  FieldEndScanner delimiters(p, size, ',');
  LoadReports reports(progress, size);
  while (pos < size) {
    if (p[pos] != ' ' && p[pos] != '"') {
      // The common field: no space before it and no quote; only trailing spaces to trim.
      const size_t begin = pos;
      size_t end = delimiters.next(pos);
      pos = afterFieldEnd(p, end, size);
      while (end > begin && p[end - 1] == ' ') --end;
      list.appendSlice(begin, end - begin);
    } else {
      parseOddField(p, size, pos, delimiters, list);
    }
    reports.counted(pos);
  }
  return list;
}

AddressList parseListText(std::string_view text, Progress& progress) {
  auto buffer = std::make_unique<char[]>(text.size() + kSpareBytes);
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());  // data() may be null
  return parseListBuffer(std::move(buffer), text.size(), progress);
}

LoadResult loadListFile(const std::string& path, Progress& progress, FileKinds kinds,
                        const std::optional<TableShape>& table, TableLike tableLike) {
  const FileSystem& fs = fileSystem();
  // Opening a pipe waits for a writer, unless it is opened without waiting; a regular file
  // reads the same either way.
  const int wait = kinds == FileKinds::RegularOnly ? O_NONBLOCK : 0;
  UniqueFd fd(fs.open(path.c_str(), O_RDONLY | O_CLOEXEC | wait, 0));
  if (!fd.valid()) {
    LoadResult result;
    result.error = FileError::fromErrno(errno);
    return result;
  }
  return loadListFrom(fd.get(), progress, kinds, table, tableLike);
}

std::string loadedStatusText(const AddressList& list) {
  const std::string n = std::to_string(list.size());
  // Several files loaded as one say how many.
  const std::string files =
      list.sources().empty()
          ? std::string()
          : " from " + counted(static_cast<int64_t>(list.sources().size()), "file", "files");
  if (const LoadedTable* table = list.table()) {
    std::string text = "Loaded " + counted(static_cast<int64_t>(table->rows()), "row", "rows") +
                       " (" + table->columnsText() + ")";
    if (table->severalPerRow) text += ", " + counted(list.size(), "address", "addresses");
    return text + files + ".";
  }
  if (!files.empty()) return "Loaded " + counted(list.size(), "address", "addresses") + files + ".";
  return "Loaded " + n + " addresses.";
}

std::optional<std::string> readFileStart(const std::string& path, size_t max) {
  const FileSystem& fs = fileSystem();
  UniqueFd fd(fs.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
  struct stat st {};
  if (!fd.valid() || fs.fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string start(max, '\0');
  size_t got = 0;
  while (got < max) {
    const ssize_t n = fs.read(fd.get(), start.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  start.resize(got);
  return start;
}

namespace {

// What the opened file is (st): an error for a folder, for anything but a regular file when
// only those are taken, and for a file too large to load.
std::optional<FileError> checkOpened(int fd, FileKinds kinds, struct stat& st) {
  if (fileSystem().fstat(fd, &st) != 0) return FileError::fromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileError::fromErrno(EISDIR);
  if (kinds == FileKinds::RegularOnly && !S_ISREG(st.st_mode)) return notRegularFileError();
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= maxListSize(kinds)) {
    return fileTooLargeError(maxListSize(kinds));
  }
  return std::nullopt;
}

// Reads fd to its end, whatever its size (st) said, into buffer (size bytes, with kSpareBytes
// after them): the file may change while it is read. Reads a few megabytes at a time and
// counts their field ends (fieldEnds) while they are in the cache; a block's last byte waits
// for the next block, since a CR there ends a field only when no LF follows.
std::optional<FileError> readToEnd(int fd, const struct stat& st, size_t maxSize,
                                   std::unique_ptr<char[]>& buffer, size_t& size,
                                   size_t& fieldEnds) {
  constexpr size_t kReadBlock = size_t{4} << 20;
  size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : size_t{1} << 16;
  size = 0;
  fieldEnds = 0;
  size_t counted = 0;
  try {
    buffer.reset(new char[capacity + kSpareBytes]);
    // The read fills the buffer from the front: the helper takes the back half's pages.
    std::optional<BackgroundPrefault> backHalf;
    if (S_ISREG(st.st_mode)) backHalf.emplace(buffer.get() + capacity / 2, capacity - capacity / 2);
    for (;;) {
      if (size == capacity) {
        backHalf.reset();  // done with the old buffer before it goes
        if (capacity >= maxSize) return fileTooLargeError(maxSize);
        const size_t grown = std::min(capacity * 2, maxSize);
        // Input with no size given (a pipe) stops once the list would outgrow the memory left,
        // rather than have the system end the program half-way.
        if (const auto available = availableMemory()) {
          const uint64_t entries = (fieldEnds + 1) * grown / std::max<size_t>(size, 1);
          const uint64_t needed = neededMemory(grown + size, entries, false);
          if (needed > *available) return notEnoughMemoryError(needed, *available);
        }
        std::unique_ptr<char[]> bigger(new char[grown + kSpareBytes]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity = grown;
      }
      const ssize_t got =
          fileSystem().read(fd, buffer.get() + size, std::min(capacity - size, kReadBlock));
      if (got < 0) {
        if (errno == EINTR) continue;
        return FileError::fromErrno(errno);
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
      if (size - 1 > counted) {
        fieldEnds += countFieldEnds(buffer.get() + counted, size - 1 - counted, ',');
        counted = size - 1;
      }
    }
    // The last byte, with nothing after it.
    buffer[size] = 0;
    fieldEnds += countFieldEnds(buffer.get() + counted, size - counted, ',');
  } catch (const std::bad_alloc&) {
    return FileError::fromErrno(ENOMEM);
  }
  if (size >= maxSize) return fileTooLargeError(maxSize);
  return std::nullopt;
}

// Whether a regular file was written to, cut short or replaced in place while size bytes of
// it were read (st: what it was before). A file that says it is empty but reads otherwise (as
// files the system makes up do) is taken as read.
std::optional<FileError> checkUnchanged(int fd, const struct stat& st, size_t size) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  struct stat after {};
  if (fileSystem().fstat(fd, &after) != 0) return FileError::fromErrno(errno);
  if (after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != st.st_mtim.tv_nsec ||
      (st.st_size > 0 && size != static_cast<size_t>(st.st_size))) {
    return fileChangedError();
  }
  return std::nullopt;
}

}  // namespace

ListBytes readListBytes(int fd, FileKinds kinds) {
  ListBytes read;
  struct stat st {};
  if (auto error = checkOpened(fd, kinds, st)) {
    read.error = std::move(error);
    return read;
  }
  size_t fieldEnds = 0;
  if (auto error = readToEnd(fd, st, maxListSize(kinds), read.buffer, read.size, fieldEnds)) {
    read.error = std::move(error);
    return read;
  }
  read.fieldEnds = fieldEnds;
  if (auto error = checkUnchanged(fd, st, read.size)) {
    read.error = std::move(error);
    return read;
  }
  if (const auto encoding = wideEncodingOf(std::string_view(read.buffer.get(), read.size))) {
    read.error = otherEncodingError(encoding->name, encoding->bytes);
  }
  return read;
}

std::optional<TableGuess> refusedAsTable(std::string_view bytes, LoadResult& result) {
  auto guess = guessTable(bytes.substr(0, std::min(bytes.size(), kTableLookBytes)));
  if (guess) {
    result.error = FileError{EINVAL,
                             "The file looks like a table: its first line names "
                             "columns, one of them an e-mail column."};
    result.tableLike = guess;
  }
  return guess;
}

LoadResult loadListFrom(int fd, Progress& progress, FileKinds kinds,
                        const std::optional<TableShape>& table, TableLike tableLike) {
  LoadResult result;
  ListBytes read = readListBytes(fd, kinds);
  if (read.error) {
    result.error = std::move(read.error);
    return result;
  }
  std::unique_ptr<char[]> buffer = std::move(read.buffer);
  const size_t size = read.size;
  if (!table && tableLike == TableLike::Refuse &&
      refusedAsTable(std::string_view(buffer.get(), size), result)) {
    return result;
  }
  return parseLoaded(std::move(buffer), size, progress, table, read.fieldEnds);
}

LoadResult parseLoaded(std::unique_ptr<char[]> buffer, size_t size, Progress& progress,
                       const std::optional<TableShape>& table, std::optional<size_t> fieldEnds) {
  LoadResult result;
  AddressList list;
  try {
    if (table) {
      TableParse parsed = parseTableBuffer(std::move(buffer), size, *table, progress);
      if (parsed.error) {
        result.error = parsed.error;
        result.longField = parsed.longField;
        return result;
      }
      list = std::move(parsed.list);
    } else {
      // More field ends than entries can be numbered: refused before the slots are made (the
      // count after the load is the exact one).
      const size_t ends = fieldEnds ? *fieldEnds : countFieldEnds(buffer.get(), size, ',');
      if (ends > kMaxEntries) {
        result.error = tooManyEntriesError();
        return result;
      }
      list = parseListBuffer(std::move(buffer), size, progress, ends);
    }
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
    return result;
  }
  if (list.empty()) {
    result.error = emptyFileError();
    return result;
  }
  if (list.count() > kMaxEntries) {
    result.error = tooManyEntriesError();
    return result;
  }
  result.list = std::move(list);
  return result;
}

}  // namespace brisko
