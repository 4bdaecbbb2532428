// The public suffix list through libpsl.
#include "steps/public_suffixes.h"

#include <libpsl.h>
#include <sys/stat.h>

#include <ctime>

namespace brisko {
namespace {

// Where Debian's publicsuffix package puts the list libpsl reads fastest.
constexpr const char* kSystemList = "/usr/share/publicsuffix/public_suffix_list.dafsa";

}  // namespace

// The system list is loaded only when stat finds it, so its modification time becomes the date.
// Otherwise the built-in list and its file time are used, and builtIn_ is set even when libpsl has
// no built-in list.
PublicSuffixes::PublicSuffixes() {
  struct stat st {};
  if (::stat(kSystemList, &st) == 0) psl_ = psl_load_file(kSystemList);
  time_t when = 0;
  if (psl_ != nullptr) {
    when = st.st_mtime;
  } else {
    psl_ = const_cast<psl_ctx_t*>(psl_builtin());  // nothing when libpsl was built without one
    builtIn_ = true;
    when = psl_builtin_file_time();
  }
  // The date stays empty if gmtime_r cannot convert the time.
  char date[32] = "";
  std::tm tm{};
  if (gmtime_r(&when, &tm) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  date_ = date;
}

// The built-in context belongs to libpsl and is never freed. Only a loaded file is.
PublicSuffixes::~PublicSuffixes() {
  if (!builtIn_) psl_free(psl_);
}

const PublicSuffixes& PublicSuffixes::system() {
  static const PublicSuffixes list;
  return list;
}

// PSL_TYPE_NO_STAR_RULE keeps the implicit "*" rule from making an unlisted top-level domain
// count.
bool PublicSuffixes::topLevelExists(const std::string& top) const {
  return psl_ != nullptr &&
         psl_is_public_suffix2(psl_, top.c_str(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool PublicSuffixes::isIcannSuffix(const std::string& domain) const {
  return psl_ != nullptr && psl_is_public_suffix2(psl_, domain.c_str(), PSL_TYPE_ICANN) != 0;
}

std::optional<std::string_view> PublicSuffixes::registrablePart(const std::string& domain) const {
  if (psl_ == nullptr) return std::nullopt;
  const char* part = psl_registrable_domain(psl_, domain.c_str());
  if (part == nullptr) return std::nullopt;
  // The result points into domain's own buffer, so domain must outlive the returned view.
  return std::string_view(domain).substr(static_cast<size_t>(part - domain.c_str()));
}

std::string PublicSuffixes::description() const {
  if (psl_ == nullptr) return "no public suffix list (install publicsuffix)";
  return std::string(builtIn_ ? "libpsl's built-in" : "the system's") + " public suffix list of " +
         date_;
}

}  // namespace brisko
