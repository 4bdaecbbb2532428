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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "list/file_system.h"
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

#if defined(__SSE2__)
inline int delimiterMask(__m128i v) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  return _mm_movemask_epi8(_mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf)));
}
#endif

// The position of the first comma, CR or LF at or after pos, or size when there is none.
// Reads up to 15 spare bytes past size.
inline size_t findDelimiter(const char* p, size_t pos, size_t size) {
#if defined(__SSE2__)
  for (; pos < size; pos += 16) {
    const int mask = delimiterMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos)));
    if (mask != 0) return std::min(size, pos + static_cast<size_t>(__builtin_ctz(mask)));
  }
  return size;
#else
  while (pos < size && !isDelimiter(p[pos])) ++pos;
  return pos;
#endif
}

// Set bits of a 16-bit mask, without a library call on processors of any age.
inline unsigned bitCount16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

// An upper bound of the number of fields (delimiters, CR LF counted once, plus one), so the
// list is sized once. Reads the spare bytes past size.
size_t countFieldsAtMost(const char* p, size_t size) {
  size_t count = 1;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int crlf =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf)));
    count += bitCount16(static_cast<unsigned>(delimiterMask(v))) -
             bitCount16(static_cast<unsigned>(crlf));
  }
#endif
  for (; i < size; ++i) {
    const char c = p[i];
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
  std::memset(p + size, 0, kSpareBytes);
  AddressList list;
  list.adoptBytes(std::move(buffer), size);
  list.reserve(countFieldsAtMost(p, size));
  const double length = static_cast<double>(size);

  size_t pos = 0;
  if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) pos = 3;

  int32_t n = 0;
  int32_t indexInChunk = 0;  // the read's index within its chunk of kLoadChunk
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
        const size_t stop = findDelimiter(p, rest, size);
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
      end = findDelimiter(p, pos, size);
      pos = skipDelimiter(p, end, size);
    }
    while (begin < end && p[begin] == ' ') ++begin;
    while (end > begin && p[end - 1] == ' ') --end;
    list.appendSlice(static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin));

    const int32_t chunkIndex = indexInChunk;
    indexInChunk = indexInChunk + 1 == kLoadChunk ? 0 : indexInChunk + 1;
    ++n;
    if (chunkIndex == 0 || chunkIndex == kLoadReportEvery) {
      progress.setValue(percentage(static_cast<double>(pos), length));
      progress.setStatus(StatusText{"Loaded ", n, " lines from file."});
      progress.yield();
    }
  }
  return list;
}

AddressList parseListText(std::string_view text, Progress& progress) {
  auto buffer = std::make_unique<char[]>(text.size() + kSpareBytes);
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());  // data() may be null
  return parseListBuffer(std::move(buffer), text.size(), progress);
}

LoadResult loadListFile(const std::string& path, Progress& progress) {
  const FileSystem& fs = fileSystem();
  UniqueFd fd(fs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
  if (!fd.valid()) {
    LoadResult result;
    result.error = FileError::fromErrno(errno);
    return result;
  }
  return loadListFrom(fd.get(), progress);
}

LoadResult loadListFrom(int fd, Progress& progress) {
  LoadResult result;
  const FileSystem& fs = fileSystem();
  struct stat st {};
  if (fs.fstat(fd, &st) != 0) {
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
    buffer.reset(new char[capacity + kSpareBytes]);
    for (;;) {
      if (size == capacity) {
        if (capacity >= kMaxListFileSize) {
          result.error = fileTooLargeError();
          return result;
        }
        const size_t grown = std::min(capacity * 2, kMaxListFileSize);
        std::unique_ptr<char[]> bigger(new char[grown + kSpareBytes]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity = grown;
      }
      const ssize_t got = fs.read(fd, buffer.get() + size, capacity - size);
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
  if (size >= kMaxListFileSize) {
    result.error = fileTooLargeError();
    return result;
  }

  AddressList list;
  try {
    list = parseListBuffer(std::move(buffer), size, progress);
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
    return result;
  }
  if (list.empty()) {
    result.error = emptyFileError();
    return result;
  }
  result.list = std::move(list);
  return result;
}

}  // namespace brisko
