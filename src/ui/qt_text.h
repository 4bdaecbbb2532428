// Entries are bytes; what a person sees of them is text: UTF-8 where the bytes are valid UTF-8,
// each byte one Latin-1 character otherwise (so every byte shows). The window and the review
// window show entries, column names, statuses and messages this way, and a search typed in the
// review window looks for both spellings of its text.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "steps/reason_text.h"

namespace brisko {

inline QString displayText(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
  if (checkUtf8(bytes) == Utf8::Invalid) return QString::fromLatin1(bytes.data(), size);
  return QString::fromUtf8(bytes.data(), size);
}

// The bytes a typed text stands for: its UTF-8, and its Latin-1 when every character has one
// and that differs.
inline std::vector<std::string> bytesOfTyped(const QString& text) {
  std::vector<std::string> out{text.toUtf8().toStdString()};
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) return out;
  }
  std::string latin1 = text.toLatin1().toStdString();
  if (latin1 != out.front()) out.push_back(std::move(latin1));
  return out;
}

}  // namespace brisko
