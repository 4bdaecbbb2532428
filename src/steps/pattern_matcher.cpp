// The matcher, backed by RE2 in Latin-1 mode.
#include "steps/pattern_matcher.h"

#include <re2/re2.h>

namespace brisko {

// Both are defaulted here rather than in the header, because the header declares re2::RE2 only by
// name and the std::unique_ptr member needs the complete type to destroy it.
PatternMatcher::PatternMatcher() = default;
PatternMatcher::~PatternMatcher() = default;

// The pattern is marked stale only when it really changes. MatchesPattern can then install the
// same pattern before every test and still keep the compiled one.
void PatternMatcher::setPattern(std::string_view pattern) {
  if (pattern != pattern_) {
    pattern_.assign(pattern);
    stale_ = true;
  }
}

void PatternMatcher::setIgnoreCase(bool ignoreCase) {
  if (ignoreCase != ignoreCase_) {
    ignoreCase_ = ignoreCase;
    stale_ = true;
  }
}

// Compiling is lazy: the first test after a change of pattern or case option builds a new RE2, and
// later tests reuse it.
bool PatternMatcher::test(std::string_view text) {
  if (stale_) {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_case_sensitive(!ignoreCase_);
    options.set_log_errors(false);
    options.set_max_mem(int64_t{64} << 20);  // room for the address pattern's DFA
    compiled_ = std::make_unique<re2::RE2>(pattern_, options);
    stale_ = false;
  }
  // A pattern that failed to compile stays in compiled_, so it is not retried until setPattern or
  // setIgnoreCase changes something. Until then every test is false.
  if (!compiled_->ok()) return false;
  // The search is unanchored over the whole text, so ^ and $ in the pattern decide whether the
  // entire text must match.
  return compiled_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                          re2::RE2::UNANCHORED, nullptr, 0);
}

// Ignore-case is left on afterwards, so it also applies to later calls of test on this matcher.
bool MatchesPattern(PatternMatcher& matcher, std::string_view pattern, std::string_view text) {
  matcher.setPattern(pattern);
  matcher.setIgnoreCase(true);
  return matcher.test(text);
}

// Built once, on the first call, as a function-local static.
const std::string& addressPattern() {
  static const std::string pattern =
      std::string() + "^[\\w\\d]{1}[\\w\\d_\\.]+[\\w\\d]{1}@{1}" +
      "([\\w\\d]{1}[\\w\\d-]+\\.{1})+" + "(com|net|org|edu|biz|info|" +
      "ad|ae|aero|af|ag|ai|al|am|an|ao|aq|ar|arpa|" +
      "as|at|au|aw|az|ba|bb|bd|be|bf|bg|bh|bi|biz|" +
      "bj|bm|bn|bo|br|bs|bt|bv|bw|by|bz|ca|cc|cd|cf|" +
      "cg|ch|ci|ck|cl|cm|cn|co|coop|cr|cs|cu|cv|" +
      "cx|cy|cz|de|dj|dk|dm|do|dz|ec|edu|ee|eg|eh|er|" +
      "es|et|eu|fi|fj|fk|fm|fo|fr|ga|gb|gd|ge|gf|gh|" +
      "gi|gl|gm|gn|gov|gp|gq|gr|gs|gt|gu|gw|gy|hk|hm|" +
      "hn|hr|ht|hu|id|ie|il|in|info|int|io|iq|ir|is|it" +
      "|jm|jo|jp|ke|kg|kh|ki|km|kn|kp|kr|kw|ky|kz|la|" +
      "lb|lc|li|lk|lr|ls|lt|lu|lv|ly|ma|mc|md|mg|mh|" +
      "mil|mk|ml|mm|mn|mo|mp|mq|mr|ms|mt|mu|museum|mv|" +
      "mw|mx|my|mz|na|name|nc|ne|nf|ng|ni|nl|no|np|" +
      "nr|nt|nu|nz|om|pa|pe|pf|pg|ph|pk|pl|pm|pn|" +
      "pr|pro|ps|pt|pw|py|qa|re|ro|ru|rw|sa|sb|sc|sd|" +
      "se|sg|sh|si|sj|sk|sl|sm|sn|so|sr|st|su|sv|sy|sz|" +
      "tc|td|tf|tg|th|tj|tk|tm|tn|to|tp|tr|tt|tv|tw|tz|" +
      "ua|ug|uk|um|us|uy|uz|va|vc|ve|vg|vi|vn|vu|wf|ws|" + "ye|yt|yu|za|zm|zw)$";
  return pattern;
}

bool IsValidAddress(PatternMatcher& matcher, std::string_view text) { return matcher.test(text); }

}  // namespace brisko
