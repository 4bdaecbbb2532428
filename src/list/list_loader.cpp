// Reading and splitting list files.
#include "list/list_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "list/unique_fd.h"

namespace brisko {
namespace {

constexpr std::array<bool, 256> makeDelimiterTable() {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(',')] = true;
  t[static_cast<unsigned char>('\r')] = true;
  t[static_cast<unsigned char>('\n')] = true;
  return t;
}
constexpr std::array<bool, 256> kDelimiter = makeDelimiterTable();

inline bool isDelimiter(char c) { return kDelimiter[static_cast<unsigned char>(c)]; }

// An upper bound of the number of fields, so the list is sized once.
size_t countFieldsAtMost(const char* p, size_t size) {
  size_t count = 1;
  for (size_t i = 0; i < size; ++i) {
    const char c = p[i];
    // p[size] is readable (the spare byte), so CR LF is looked at as a pair.
    count += (c == ',') | (c == '\n') | ((c == '\r') & (p[i + 1] != '\n'));
  }
  return count;
}

// Steps over the delimiter at pos (comma, CR, LF or CR LF) and returns the next position.
inline size_t skipDelimiter(const char* p, size_t pos, size_t size) {
  if (pos >= size) return size;
  if (p[pos] == '\r' && pos + 1 < size && p[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

}  // namespace

AddressList parseListBuffer(std::unique_ptr<char[]> buffer, size_t size, Progress& progress) {
  char* const p = buffer.get();
  p[size] = '\0';
  AddressList list;
  list.reserve(countFieldsAtMost(p, size));
  const double length = static_cast<double>(size);

  size_t pos = 0;
  if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) pos = 3;

  int32_t n = 0;
  while (pos < size) {
    while (pos < size && p[pos] == ' ') ++pos;
    size_t begin = pos;
    size_t end;  // one past the value's last byte
    if (pos < size && p[pos] == '"') {
      begin = pos + 1;
      const void* close = std::memchr(p + begin, '"', size - begin);
      if (close != nullptr) {
        end = static_cast<size_t>(static_cast<const char*>(close) - p);
        // Keep what follows the closing quote up to the field's end, moved over the quote.
        size_t rest = end + 1;
        size_t stop = rest;
        while (stop < size && !isDelimiter(p[stop])) ++stop;
        if (stop > rest) {
          std::memmove(p + end, p + rest, stop - rest);
          end += stop - rest;
        }
        pos = skipDelimiter(p, stop, size);
      } else {
        end = begin;
        while (end < size && p[end] != '\r' && p[end] != '\n') ++end;
        pos = skipDelimiter(p, end, size);
      }
    } else {
      end = pos;
      while (end < size && !isDelimiter(p[end])) ++end;
      pos = skipDelimiter(p, end, size);
    }
    while (begin < end && p[begin] == ' ') ++begin;
    while (end > begin && p[end - 1] == ' ') --end;
    list.appendView(p + begin, static_cast<uint32_t>(end - begin));

    const int32_t chunkIndex = n % kLoadChunk;
    ++n;
    if (chunkIndex % kLoadReportEvery == 0) {
      progress.setValue(percentage(static_cast<double>(pos), length));
      progress.setStatus(StatusText{"Loaded ", n, " lines from file."});
      progress.yield();
    }
  }
  list.adoptBuffer(std::move(buffer));
  return list;
}

AddressList parseListText(std::string_view text, Progress& progress) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.data(), text.size());
  return parseListBuffer(std::move(buffer), text.size(), progress);
}

LoadResult loadListFile(const std::string& path, Progress& progress) {
  LoadResult result;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    result.error = FileError::fromErrno(errno);
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    result.error = FileError::fromErrno(errno);
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.error = FileError::fromErrno(EISDIR);
    return result;
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= kMaxListFileSize) {
    result.error = fileTooLargeError();
    return result;
  }

  // Read to the end, whatever the size said: the file may change while it is read.
  size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : size_t{1} << 16;
  size_t size = 0;
  std::unique_ptr<char[]> buffer;
  try {
    buffer.reset(new char[capacity + 1]);
    for (;;) {
      if (size == capacity) {
        if (capacity >= kMaxListFileSize) {
          result.error = fileTooLargeError();
          return result;
        }
        const size_t grown = std::min(capacity * 2, kMaxListFileSize);
        std::unique_ptr<char[]> bigger(new char[grown + 1]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity = grown;
      }
      const ssize_t got = ::read(fd.get(), buffer.get() + size, capacity - size);
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = FileError::fromErrno(errno);
        return result;
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
    }
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
    return result;
  }
  fd.reset();
  if (size >= kMaxListFileSize) {
    result.error = fileTooLargeError();
    return result;
  }

  AddressList list = parseListBuffer(std::move(buffer), size, progress);
  if (list.empty()) {
    result.error = emptyFileError();
    return result;
  }
  result.list = std::move(list);
  return result;
}

}  // namespace brisko
