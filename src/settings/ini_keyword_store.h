// The window's stored keyword list read without Qt, straight from the per-user INI file the
// window's settings store writes (see settings_keyword_store.h), for the command-line cleaner.
// Read-only: the command line uses the keywords and never changes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/file_error.h"
#include "settings/keyword_store.h"

namespace brisko {

// The text of key in section of an INI file's bytes, read as the window's settings store
// reads it, in Latin-1 bytes (a character beyond Latin-1 reads as "?"); nothing when the key
// is absent. The rules of that file:
// - lines end at CR, LF or CR LF, except inside double quotes and after a backslash; blank
//   lines and spaces before a line are skipped; a line starting with ";" is a comment;
// - "[name]" starts a section (spaces around the name dropped, %XX decoded); "key = value"
//   sets a key of the section (names compare exactly); the last setting of a key counts;
// - in a value, an unquoted ";" ends it; double quotes are dropped, and commas, spaces and
//   ";" inside them kept; \a \b \f \n \r \t \v \" \? \' \\ \xHEX and \OCTAL are escapes,
//   any other escaped character is dropped; bytes outside escapes are UTF-8;
// - an unquoted comma splits the value into a list, its items stripped of spaces (unless
//   quoted) and joined back with commas; "@@" at the start of the value (or of an item) stands
//   for "@", "@String(text)" for the text, and "@Invalid()" for no value.
std::optional<std::string> iniTextValue(std::string_view file, std::string_view section,
                                        std::string_view key);

// The keyword store of the INI file at a path, read-only: remove() and write() throw.
class IniKeywordStore final : public KeywordStore {
 public:
  explicit IniKeywordStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // The stored text; nothing when the file is missing or unreadable or holds no value.
  std::optional<std::string> read() override;
  // The same, telling a file that cannot be read (a directory, a pipe, no permission) from
  // one that is missing, which stores nothing. Never waits on a pipe.
  struct Stored {
    std::optional<std::string> text;
    std::optional<FileError> error;
    std::string file;  // the whole file as read, for the values stored beside the keywords
  };
  Stored readStored() const;
  void remove() override;
  void write(const std::string& value) override;

 private:
  std::string path_;
};

}  // namespace brisko
