// The benchmark list generator.
#include "list_generator.h"

#include <random>

namespace brisko::bench {
namespace {

// Name parts for the local side of an address; pick chooses among them with equal weight.
const char* const kFirst[] = {"john",  "mary",  "peter", "anna", "li",    "maria", "oliver", "emma",
                              "noah",  "sofia", "james", "mia",  "lucas", "zoe",   "omar",   "ines",
                              "kenji", "sara",  "ivan",  "lea",  "tom",   "eva",   "max",    "ida"};
const char* const kLast[] = {"smith", "jones", "miller", "brown",  "garcia", "muller",   "rossi",
                             "novak", "kim",   "silva",  "dubois", "jensen", "kowalski", "tanaka",
                             "lopez", "berg",  "walker", "young",  "king",   "wright"};
const char* const kDomain[] = {"gmail",   "yahoo",  "hotmail",    "outlook",  "example",   "mail",
                               "webmail", "inbox",  "posteo",     "proton",   "acme-corp", "uni-hh",
                               "company", "shop24", "newsletter", "spamfree", "junkmail"};
// "com" appears three times, so about 3 in 16 valid addresses end in ".com" from this table.
const char* const kTld[] = {"com",  "com", "com", "net", "org", "de", "co.uk",  "fr",
                            "info", "edu", "it",  "nl",  "biz", "jp", "com.au", "ru"};
// Endings that malformed case 3 puts where a real top-level domain belongs.
const char* const kBadTld[] = {"invalid", "xyz", "local", "web", "c", "comm", "online"};

}  // namespace

std::string generateList(size_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  // sizeof(array)/sizeof(array[0]) is the element count only because the array comes in by
  // reference with its size; rng() % count then picks an index, e.g. kLast gives 0 to 19.
  auto pick = [&](const auto& array) {
    return std::string(array[rng() % (sizeof(array) / sizeof(array[0]))]);
  };
  auto local = [&] {
    std::string s = pick(kFirst);
    // Four local forms, each one time in four, e.g. "john.smith", "john_smith42", "john1234",
    // "johns123".
    switch (rng() % 4) {
      case 0:
        s += "." + pick(kLast);
        break;
      case 1:
        s += "_" + pick(kLast) + std::to_string(rng() % 100);
        break;
      case 2:
        s += std::to_string(rng() % 10000);
        break;
      default:
        s += pick(kLast).substr(0, 1) + std::to_string(rng() % 1000);
        break;
    }
    return s;
  };
  auto valid = [&] {
    std::string d = pick(kDomain);
    // One domain in five gains a "mail." label, giving e.g. "mail.gmail.com".
    if (rng() % 5 == 0) d = "mail." + d;
    return local() + "@" + d + "." + pick(kTld);
  };
  auto malformed = [&]() -> std::string {
    // Eight kinds of bad field, each one time in eight; case 5 adds leading, inner and trailing
    // spaces, and case 6 wraps the address in quotes with text after it.
    switch (rng() % 8) {
      case 0:
        return pick(kFirst).substr(0, 2) + "@" + pick(kDomain) + ".com";  // short local part
      case 1:
        return pick(kFirst) + "-" + pick(kLast) + "@" + pick(kDomain) + ".com";
      case 2:
        return local() + "@x." + pick(kDomain) + ".com";  // one-letter label
      case 3:
        return local() + "@" + pick(kDomain) + "." + pick(kBadTld);
      case 4:
        return local() + "@@" + pick(kDomain) + ".net";
      case 5:
        return "  " + local() + " @" + pick(kDomain) + ".org ";  // stray spaces
      case 6:
        return "\"" + local() + "@" + pick(kDomain) + ".com\" <x>";  // quoted field
      default:
        return local() + "." + pick(kDomain) + ".com";  // no at sign
    }
  };

  // Lines that a later repeat may copy.
  std::vector<std::string> issued;
  issued.reserve(count);
  std::string out;
  // Reserving about 28 bytes a line up front keeps the appends below from reallocating often.
  out.reserve(count * 28);
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    // roll 0 to 19 repeats an earlier line, 20 to 79 makes a valid address, 80 to 99 a malformed
    // one. While nothing has been issued yet, a roll below 20 falls to the second branch, so the
    // first line is either valid or malformed.
    const unsigned roll = rng() % 100;
    if (roll < 20 && !issued.empty()) {
      line = issued[rng() % issued.size()];
      // Half the repeats change case: each lowercase ASCII letter turns uppercase with chance one
      // in three, since c - 32 maps 'a' to 'A'.
      if (rng() % 2 == 0) {
        for (auto& c : line) {
          if (c >= 'a' && c <= 'z' && rng() % 3 == 0) c = static_cast<char>(c - 32);
        }
      }
    } else if (roll < 20 + 60) {
      line = valid();
      issued.push_back(line);
    } else {
      line = malformed();
      // Malformed lines holding a quote or a space are never issued again as repeats.
      if (line.find('"') == std::string::npos && line.find(' ') == std::string::npos) {
        issued.push_back(line);
      }
    }
    out += line;
    out += '\n';
  }
  return out;
}

// Some entries match parts the generator produces: ".ru" from kTld, ".xyz" from kBadTld, and
// "@junkmail." and "@spamfree." from kDomain.
std::vector<std::string> benchKeywords() {
  return {"spam",
          "junk",
          "test",
          "noreply",
          "no-reply",
          "abuse",
          "postmaster",
          "webmaster",
          "admin",
          "root",
          "info@",
          "sales@",
          "@mailinator.com",
          "@trashmail.com",
          "@10minutemail.com",
          "@guerrillamail.com",
          "@yopmail.com",
          "@example.invalid",
          ".ru",
          ".cn",
          ".xyz",
          ".top",
          "xxx",
          "sex",
          "porn",
          "casino",
          "viagra",
          "loan",
          "winner",
          "lottery",
          "bitcoin",
          "crypto",
          "darn",
          "heck",
          "fake",
          "dummy",
          "asdf",
          "qwerty",
          "null",
          "none",
          "unknown",
          "nobody",
          "donotreply",
          "bounce",
          "mailer-daemon",
          "list-",
          "newsletter@",
          "@junkmail.",
          "@spamfree.",
          "smith_king"};
}

}  // namespace brisko::bench
