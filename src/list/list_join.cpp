// Several list files loaded as one list: each read with the loader's checks, their bytes joined
// in the order given, each file's lines counted in its own file.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/byte_scan.h"
#include "core/file_system.h"
#include "core/unique_fd.h"
#include "list/list_loader.h"

namespace brisko {
namespace {

// One file's bytes and what of them the joined list takes.
struct Piece {
  ListBytes read;
  size_t from = 0;       // the first byte taken: after a byte-order mark, and a header
  uint32_t skipped = 0;  // lines left out before from (a header)
};

// The end of the first record's line (its line end, or the end of the bytes).
size_t firstLineEnd(std::string_view bytes) {
  return std::min(bytes.find_first_of("\r\n"), bytes.size());
}


}  // namespace

std::string headerDifference(const std::vector<std::string>& first,
                             const std::vector<std::string>& other) {
  for (size_t k = 0; k < std::max(first.size(), other.size()); ++k) {
    const std::string here = k < first.size() ? "\"" + first[k] + "\"" : "no column";
    const std::string there = k < other.size() ? "\"" + other[k] + "\"" : "no column";
    if (here != there) {
      return "its columns differ from the first file's: column " + std::to_string(k + 1) + " is " +
             there + " there, " + here + " in the first.";
    }
  }
  return {};
}

LoadResult loadListFiles(const std::vector<std::string>& paths, int standardInput,
                         Progress& progress, FileKinds kinds,
                         const std::optional<TableShape>& table, TableLike tableLike) {
  LoadResult result;
  std::vector<Piece> pieces;
  const auto fail = [&](size_t input, FileError error) {
    result.error = std::move(error);
    result.failedInput = input;
    return std::move(result);
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    Piece piece;
    if (paths[i] == "-") {
      piece.read = readListBytes(standardInput, kinds);
    } else {
      const int wait = kinds == FileKinds::RegularOnly ? O_NONBLOCK : 0;
      UniqueFd fd(fileSystem().open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | wait, 0));
      if (!fd.valid()) return fail(i, FileError::fromErrno(errno));
      piece.read = readListBytes(fd.get(), kinds);
    }
    if (piece.read.error) return fail(i, *piece.read.error);
    if (piece.read.size == 0) return fail(i, emptyFileError());
    const std::string_view bytes(piece.read.buffer.get(), piece.read.size);
    if (!table && tableLike == TableLike::Refuse && refusedAsTable(bytes, result)) {
      result.failedInput = i;
      return result;
    }
    pieces.push_back(std::move(piece));
  }

  // What each later file gives: not its byte-order mark, nor its header, which must be the
  // first file's.
  const auto bytesOf = [](const Piece& p) {
    return std::string_view(p.read.buffer.get(), p.read.size);
  };
  const auto afterMark = [](std::string_view b) {
    return b.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : size_t{0};
  };
  if (table && table->header) {
    const std::string_view first = bytesOf(pieces[0]).substr(afterMark(bytesOf(pieces[0])));
    const char delimiter = table->delimiter != 0 ? table->delimiter : detectDelimiter(first);
    const std::vector<std::string> names =
        splitRecord(first.substr(0, firstLineEnd(first)), delimiter);
    for (size_t i = 1; i < pieces.size(); ++i) {
      const std::string_view bytes = bytesOf(pieces[i]);
      const size_t from = afterMark(bytes);
      const std::string_view rest = bytes.substr(from);
      const size_t end = firstLineEnd(rest);
      const std::string why = headerDifference(names, splitRecord(rest.substr(0, end), delimiter));
      if (!why.empty())
        return fail(i, FileError{EINVAL, "The file cannot join the others: " + why});
      pieces[i].from = from + afterFieldEnd(rest.data(), end, rest.size());
      pieces[i].skipped = 1;
    }
  } else {
    for (size_t i = 1; i < pieces.size(); ++i) pieces[i].from = afterMark(bytesOf(pieces[i]));
  }

  // The joined bytes: a line end after a file that ends without one.
  size_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view bytes = bytesOf(pieces[i]);
    total += bytes.size() - pieces[i].from;
    if (i + 1 < pieces.size() && bytes.size() > pieces[i].from && bytes.back() != '\n') ++total;
  }
  if (total >= maxListSize(kinds)) {
    return fail(pieces.size() - 1, fileTooLargeError(maxListSize(kinds)));
  }
  std::unique_ptr<char[]> joined;
  try {
    joined.reset(new char[total + kSpareBytes]);
  } catch (const std::bad_alloc&) {
    return fail(0, FileError::fromErrno(ENOMEM));
  }
  // Each file's first line follows the lines of the files before it (counted as each is
  // copied: every file but the last ends with an LF there) and those left out of its own.
  std::vector<AddressList::Source> sources;
  size_t at = 0;
  uint32_t lines = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view bytes = bytesOf(pieces[i]).substr(pieces[i].from);
    sources.push_back(
        AddressList::Source{paths[i] == "-" ? std::string("standard input") : paths[i],
                            at, lines - pieces[i].skipped});
    const size_t begin = at;
    const bool endless = !bytes.empty() && bytes.back() != '\n';
    std::memcpy(joined.get() + at, bytes.data(), bytes.size());
    at += bytes.size();
    pieces[i].read.buffer.reset();  // the joined bytes hold it now
    if (i + 1 < pieces.size()) {
      if (endless) joined[at++] = '\n';
      lines += static_cast<uint32_t>(countFieldEnds(joined.get() + begin, at - begin, '\n'));
    }
  }
  std::memset(joined.get() + total, 0, kSpareBytes);
  LoadResult parsed = parseLoaded(std::move(joined), total, progress, table);
  if (!parsed.error && pieces.size() > 1) parsed.list.setSources(std::move(sources));
  return parsed;
}

}  // namespace brisko
