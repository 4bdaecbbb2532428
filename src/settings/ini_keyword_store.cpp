// Reading the stored keyword list from the settings file without Qt.
#include "settings/ini_keyword_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "core/file_system.h"
#include "settings/settings_file.h"

namespace brisko {
namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one UTF-16 code unit as a Latin-1 byte ("?" beyond Latin-1).
void appendUnit(std::string& out, uint32_t unit) {
  out += unit <= 0xFF ? static_cast<char>(unit) : '?';
}

// Reads UTF-8 as Latin-1, in pieces: every character beyond Latin-1 reads "?" for each of its
// UTF-16 units, every byte of a malformed sequence reads "?". A sequence cut off at the end of
// a piece waits for the next piece (wherever that piece's text goes), and is lost if none
// comes, as in the window's reading.
class Utf8Reader {
 public:
  void append(std::string& out, std::string_view piece) {
    std::string joined;
    if (!pending_.empty()) {
      joined = pending_ + std::string(piece);
      pending_.clear();
      piece = joined;
    }
    size_t i = 0;
    while (i < piece.size()) {
      const auto b = static_cast<unsigned char>(piece[i]);
      if (b < 0x80) {
        out += static_cast<char>(b);
        ++i;
        continue;
      }
      const size_t length = b >= 0xF0 && b <= 0xF4  ? 4
                            : b >= 0xE0             ? 3
                            : b >= 0xC2 && b < 0xE0 ? 2
                                                    : 0;
      uint32_t cp = length == 4 ? b & 0x07u : length == 3 ? b & 0x0Fu : b & 0x1Fu;
      bool ok = length > 0;
      size_t k = 1;
      for (; ok && k < length && i + k < piece.size(); ++k) {
        const auto c = static_cast<unsigned char>(piece[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (c & 0x3Fu);
      }
      if (ok && k < length) {  // cut off by the end of the piece
        pending_ = std::string(piece.substr(i));
        return;
      }
      if (ok && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                 (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
        ok = false;
      }
      if (!ok) {
        out += '?';
        ++i;
        continue;
      }
      out += cp <= 0xFF ? static_cast<char>(cp) : '?';
      if (cp > 0xFFFF) out += '?';  // the second unit of a surrogate pair
      i += length;
    }
  }

 private:
  std::string pending_;
};

// A section or key name: %XX and %UXXXX decoded.
std::string unescapeName(std::string_view raw) {
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == '%' && i + 1 < raw.size()) {
      const bool wide = raw[i + 1] == 'U';
      const size_t digits = wide ? 4 : 2;
      const size_t start = i + (wide ? 2 : 1);
      uint32_t value = 0;
      bool ok = start + digits <= raw.size();
      for (size_t k = 0; ok && k < digits; ++k) {
        const int h = hexValue(raw[start + k]);
        if (h < 0) ok = false;
        value = value * 16 + static_cast<uint32_t>(h < 0 ? 0 : h);
      }
      if (ok) {
        appendUnit(out, value);
        i = start + digits;
        continue;
      }
    }
    size_t j = i + 1;
    while (j < raw.size() && raw[j] != '%') ++j;
    Utf8Reader().append(out, raw.substr(i, j - i));
    i = j;
  }
  return out;
}

// A value: one text, or a list when an unquoted comma splits it.
struct Value {
  std::string text;
  std::vector<std::string> items;
  bool isList = false;
};

// The escape whose backslash stands before s[i], appended to out, i moved past it: \a \b \f
// \n \r \t \v \" \? \' \\, \xHEX and \OCTAL (one UTF-16 unit); "\x" without digits and any
// other escaped character, a line end included, are dropped.
void appendEscaped(std::string_view s, size_t& i, std::string& out) {
  const char e = s[i++];
  static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                         {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                         {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  for (const auto& pair : kEscapes) {
    if (e == pair[0]) {
      out += pair[1];
      return;
    }
  }
  if (e == 'x' || (e >= '0' && e <= '7')) {
    const bool hex = e == 'x';
    if (hex && (i >= s.size() || hexValue(s[i]) < 0)) return;
    uint16_t value = hex ? 0 : static_cast<uint16_t>(e - '0');
    while (i < s.size()) {
      const int d = hex ? hexValue(s[i]) : (s[i] >= '0' && s[i] <= '7' ? s[i] - '0' : -1);
      if (d < 0) break;
      value = static_cast<uint16_t>((value << (hex ? 4 : 3)) + d);
      ++i;
    }
    appendUnit(out, value);
    return;
  }
  if (isLineEnd(e) && i < s.size() && isLineEnd(s[i]) && s[i] != e) ++i;
}

Value unescapeValue(std::string_view s) {
  Value v;
  std::string& cur = v.text;
  Utf8Reader utf8;
  bool inQuotes = false;
  bool quoted = false;  // the current item held quotes: its spaces stay
  size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < s.size() && isBlank(s[i])) ++i;
  };
  const auto chop = [&](size_t limit) {
    while (cur.size() > limit && isBlank(cur.back())) cur.pop_back();
  };
  skipBlanks();
  size_t chopLimit = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      ++i;
      if (i >= s.size()) break;
      appendEscaped(s, i, cur);
      chopLimit = cur.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipBlanks();
        chopLimit = cur.size();
      }
      continue;
    }
    if (c == ',' && !inQuotes) {
      if (!quoted) chop(chopLimit);
      v.isList = true;
      v.items.push_back(std::move(cur));
      cur.clear();
      quoted = false;
      ++i;
      skipBlanks();
      chopLimit = 0;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && s[j] != '\\' && s[j] != '"' && s[j] != ',') ++j;
    utf8.append(cur, s.substr(i, j - i));
    i = j;
  }
  if (!quoted) chop(chopLimit);
  if (v.isList) {
    v.items.push_back(std::move(cur));
    cur.clear();
  }
  return v;
}

// One logical line of the file from pos: where it starts, its length, and its first unquoted
// "=" (npos for none). Returns false at the end of the file.
bool nextLine(std::string_view data, size_t& pos, size_t& start, size_t& length, size_t& equals) {
  equals = std::string_view::npos;
  start = pos;
  while (start < data.size() && isSpace(data[start])) ++start;
  bool inQuotes = false;
  size_t i = start;
  while (i < data.size()) {
    const char c = data[i++];
    if (c == '=') {
      if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
    } else if (isLineEnd(c)) {
      if (i == start + 1) {
        ++start;
      } else if (!inQuotes) {
        --i;
        break;
      }
    } else if (c == '\\') {
      if (i < data.size()) {
        const char e = data[i++];
        if (i < data.size() && isLineEnd(e) && isLineEnd(data[i]) && data[i] != e) ++i;
      }
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ';') {
      if (i == start + 1) {  // a comment line
        while (i < data.size() && !isLineEnd(data[i])) ++i;
        while (i < data.size() && isSpace(data[i])) ++i;
        start = i;
      } else if (!inQuotes) {  // the rest of the line is a comment
        --i;
        break;
      }
    }
  }
  pos = i;
  length = i - start;
  return length > 0;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A text value's "@" forms: "@@..." stands for "@...", "@String(...)" for the text in the
// brackets (the window writes a text holding a zero byte so), "@Invalid()" for no value.
std::optional<std::string> textOf(std::string text) {
  if (text == "@Invalid()") return std::nullopt;
  if (text.rfind("@String(", 0) == 0 && text.back() == ')') return text.substr(8, text.size() - 9);
  if (text.rfind("@@", 0) == 0) text.erase(0, 1);
  return text;
}

}  // namespace

std::optional<std::string> iniTextValue(std::string_view data, std::string_view section,
                                        std::string_view key) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  std::optional<std::string_view> raw;
  bool inSection = false;
  size_t pos = 0, start = 0, length = 0, equals = 0;
  while (nextLine(data, pos, start, length, equals)) {
    const std::string_view line = data.substr(start, length);
    if (line.front() == '[') {
      const size_t close = line.find(']');
      const std::string_view name =
          trimmed(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      inSection = unescapeName(name) == section;
      continue;
    }
    if (!inSection || equals == std::string_view::npos) continue;
    size_t keyEnd = equals;
    while (keyEnd > start && isBlank(data[keyEnd - 1])) --keyEnd;
    if (unescapeName(data.substr(start, keyEnd - start)) != key) continue;
    raw = data.substr(equals + 1, start + length - equals - 1);
  }
  if (!raw) return std::nullopt;
  Value value = unescapeValue(*raw);
  if (!value.isList) return textOf(std::move(value.text));
  std::string joined;
  for (size_t k = 0; k < value.items.size(); ++k) {
    if (k > 0) joined += ',';
    joined += textOf(std::move(value.items[k])).value_or(std::string());
  }
  return joined;
}

std::optional<std::string> IniKeywordStore::read() { return readStored().text; }

IniKeywordStore::Stored IniKeywordStore::readStored() const {
  Stored stored;
  const int fd = openSettingsFile(path_, stored.error);
  if (fd < 0) return stored;
  std::string data;
  stored.error = readSideFile(fd, data);
  fileSystem().close(fd);
  if (stored.error) return stored;
  stored.text = iniTextValue(data, "prefs", "filters");
  stored.file = std::move(data);
  return stored;
}

void IniKeywordStore::remove() { throw std::logic_error("the keyword file is read-only here"); }

void IniKeywordStore::write(const std::string&) {
  throw std::logic_error("the keyword file is read-only here");
}

}  // namespace brisko
