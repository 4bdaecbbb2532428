// The program's one regular-expression matcher and the address pattern it checks entries with.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace brisko {

// Holds a current pattern and an ignore-case option and answers one question: does a text
// contain a match of the pattern. Texts are bytes, each byte one character (Latin-1). In the
// pattern, \w is an ASCII letter, digit or "_", \d an ASCII digit, and ^ and $ anchor at the
// ends of the whole text. The pattern is compiled when it is first tested after a change and
// reused for every later test. A pattern that does not compile matches nothing.
class PatternMatcher {
 public:
  PatternMatcher();
  ~PatternMatcher();
  PatternMatcher(const PatternMatcher&) = delete;
  PatternMatcher& operator=(const PatternMatcher&) = delete;

  void setPattern(std::string_view pattern);
  void setIgnoreCase(bool ignoreCase);
  const std::string& pattern() const { return pattern_; }
  bool ignoreCase() const { return ignoreCase_; }

  bool test(std::string_view text);

 private:
  std::string pattern_;
  bool ignoreCase_ = false;
  std::unique_ptr<re2::RE2> compiled_;
  bool stale_ = true;
};

// Installs pattern in matcher with letter case ignored and tests text against it. The pattern
// stays installed.
bool MatchesPattern(PatternMatcher& matcher, std::string_view pattern, std::string_view text);

// The accepted shape of an e-mail address, 873 characters.
const std::string& addressPattern();

// Whether text matches the pattern installed in matcher; installs nothing itself.
bool IsValidAddress(PatternMatcher& matcher, std::string_view text);

}  // namespace brisko
