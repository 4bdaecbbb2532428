// Which sanitizer, if any, the tests were built with, for the few tests that cannot run
// under one and skip themselves there, saying why.
#pragma once

namespace brisko::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr const char* kSanitizer = "AddressSanitizer";
#elif defined(__SANITIZE_THREAD__)
inline constexpr const char* kSanitizer = "ThreadSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr const char* kSanitizer = "AddressSanitizer";
#elif __has_feature(thread_sanitizer)
inline constexpr const char* kSanitizer = "ThreadSanitizer";
#else
inline constexpr const char* kSanitizer = nullptr;
#endif
#else
inline constexpr const char* kSanitizer = nullptr;
#endif

}  // namespace brisko::test

// Skips the current test when it runs under a sanitizer, with the reason.
#define BRISKO_SKIP_UNDER_SANITIZER(reason)                                             \
  do {                                                                                  \
    if (::brisko::test::kSanitizer)                                                     \
      GTEST_SKIP() << "skipped under " << ::brisko::test::kSanitizer << ": " << reason; \
  } while (0)
