// The quick sort and the bubble sort.
#include "steps/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

// Compares bytes as unsigned char, so a byte above 0x7F such as "\xE9" sorts after every ASCII
// byte. A plain char comparison would put it first wherever char is signed.
bool byteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Reference order built with std::sort. Descending is simply the reverse of ascending. Entries
// that compare equal are identical strings, so reversing cannot misplace them.
Texts stdSorted(Texts in, bool descending) {
  std::sort(in.begin(), in.end(), byteLess);
  if (descending) std::reverse(in.begin(), in.end());
  return in;
}

// Runs the library sort on an AddressList built from the texts, bounded by list.upper(), and reads
// the texts back. Only the bubble sort takes a progress sink; NoProgress discards its reports.
Texts sorted(const Texts& in, bool descending, bool bubble) {
  AddressList list = AddressList::fromTexts(in);
  NoProgress progress;
  if (bubble) {
    BubbleSortList(list, list.upper(), descending, progress);
  } else {
    QuickSortList(list, list.upper(), descending);
  }
  return list.texts();
}

// The parameter picks the sort under test: true for the bubble sort, false for the quick sort, as
// in sorted() and the names given at instantiation.
class BothSorts : public ::testing::TestWithParam<bool> {};

TEST_P(BothSorts, OrderByByteValue) {
  const bool bubble = GetParam();
  const Texts in{"b", "B", "a", "A", "**"};
  // Byte values decide: '*' is 0x2A, below 'A' (0x41) and 'B', which are below 'a' (0x61) and 'b'.
  EXPECT_EQ(sorted(in, false, bubble), (Texts{"**", "A", "B", "a", "b"}));
  EXPECT_EQ(sorted(in, true, bubble), (Texts{"b", "a", "B", "A", "**"}));
  // Holds the empty string, which must come first, a duplicated "**" that must stay adjacent, and
  // the high byte "\xE9", which must come last ascending.
  const Texts markers{"a", "**", "", "!x", "0", "**", "\xE9"};
  EXPECT_EQ(sorted(markers, false, bubble), (Texts{"", "!x", "**", "**", "0", "a", "\xE9"}));
  EXPECT_EQ(sorted(markers, true, bubble), (Texts{"\xE9", "a", "0", "**", "**", "!x", ""}));
}

TEST_P(BothSorts, SmallAndDegenerateLists) {
  const bool bubble = GetParam();
  for (bool descending : {false, true}) {
    // Covers the inputs that stop a partition loop early or never: no entries, one entry, ten
    // equal entries and an already sorted list, each in both directions.
    EXPECT_EQ(sorted({}, descending, bubble), Texts{});
    EXPECT_EQ(sorted({"x"}, descending, bubble), Texts{"x"});
    EXPECT_EQ(sorted(Texts(10, "same"), descending, bubble), Texts(10, "same"));
    EXPECT_EQ(sorted({"a", "b", "c"}, descending, bubble),
              descending ? (Texts{"c", "b", "a"}) : (Texts{"a", "b", "c"}));
  }
}

TEST_P(BothSorts, AgreeWithStdSortOnRandomLists) {
  const bool bubble = GetParam();
  // The fixed seed gives every run the same lists. The bubble sort gets 800 entries a round
  // against 5000 for the quick sort, because its cost grows with the square of the count.
  std::mt19937 rng(3);
  const std::string alphabet = "aAzZ0.@*\xE9";
  for (int round = 0; round < 4; ++round) {
    Texts in;
    for (int i = 0; i < (bubble ? 800 : 5000); ++i) {
      // The length is 0 to 8 from rng() % 9, so empty texts occur too.
      std::string s(rng() % 9, ' ');
      for (auto& c : s) c = alphabet[rng() % alphabet.size()];
      // Half share their first nine bytes, so that the bytes past the head decide.
      if (rng() % 2 == 0) s = "**shared*" + s;
      // One entry in ten becomes "**", which gives long runs of equal keys.
      in.push_back(rng() % 10 == 0 ? "**" : s);
    }
    for (bool descending : {false, true}) {
      EXPECT_EQ(sorted(in, descending, bubble), stdSorted(in, descending));
    }
  }
}

// The name generator makes instances read Sorting/BothSorts.<test>/Quick or .../Bubble.
INSTANTIATE_TEST_SUITE_P(Sorting, BothSorts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bubble" : "Quick"; });

// The quick sort as first written, step by step: the last entry of every range as pivot, no
// other choice. Quadratic on ordered input, so for small lists only.
Texts plainQuickSorted(Texts e, bool descending) {
  // True when a already stands where b is or later in the wanted order. It stops the left-to-right
  // scan of i. atOrBefore mirrors it for the right-to-left scan of j.
  auto atOrAfter = [&](const std::string& a, const std::string& b) {
    return descending ? !byteLess(b, a) : !byteLess(a, b);
  };
  auto atOrBefore = [&](const std::string& a, const std::string& b) {
    return descending ? !byteLess(a, b) : !byteLess(b, a);
  };
  struct Pair {
    int32_t lo, hi;
  };
  // An explicit stack replaces recursion. Its first entry, the whole range, is never partitioned
  // again from the stack: popping it empties the stack and returns. For an empty or one-entry list
  // hi <= lo, so that pop happens at once.
  std::vector<Pair> stack{{0, static_cast<int32_t>(e.size()) - 1}};
  int32_t lo = stack[0].lo, hi = stack[0].hi;
  for (;;) {
    if (hi > lo) {
      const std::string pivot = e[static_cast<size_t>(hi)];
      // Both indices move before their first comparison. So i first reads lo, and j first reads hi
      // - 1, leaving the pivot's own slot out of the j scan.
      int32_t i = lo - 1, j = hi;
      do {
        // This scan needs no bound. e[hi] is the pivot and atOrAfter(pivot, pivot) is true, so i
        // stops at hi at the latest. The j scan has no such sentinel, hence its j != lo guard.
        do ++i;
        while (!atOrAfter(e[static_cast<size_t>(i)], pivot));
        do --j;
        while (j != lo && !atOrBefore(e[static_cast<size_t>(j)], pivot));
        // The swap runs once more after i and j have crossed. The three assignments below undo it
        // and then move the pivot from hi into slot i.
        std::swap(e[static_cast<size_t>(i)], e[static_cast<size_t>(j)]);
      } while (j > i);
      std::string kept = e[static_cast<size_t>(j)];
      e[static_cast<size_t>(j)] = e[static_cast<size_t>(i)];
      e[static_cast<size_t>(i)] = e[static_cast<size_t>(hi)];
      e[static_cast<size_t>(hi)] = kept;
      // The larger side is pushed and the loop carries on with the smaller one. Each pushed range
      // is therefore at least as large as the one being worked on, which keeps the stack to about
      // log2(n) entries.
      if (i - lo > hi - i) {
        stack.push_back({lo, i - 1});
        lo = i + 1;
      } else {
        stack.push_back({i + 1, hi});
        hi = i - 1;
      }
      continue;
    }
    lo = stack.back().lo;
    hi = stack.back().hi;
    stack.pop_back();
    if (stack.empty()) return e;
  }
}

// Input orders that defeat naive pivot choices: sorted, reversed, rising then falling, falling
// then rising, repeating, and only four distinct keys.
enum class Shape { Random, Ascending, Descending, OrganPipe, ValleyPipe, Sawtooth, FewDistinct };

const char* shapeName(Shape s) {
  switch (s) {
    case Shape::Random:
      return "random";
    case Shape::Ascending:
      return "ascending";
    case Shape::Descending:
      return "descending";
    case Shape::OrganPipe:
      return "organ-pipe";
    case Shape::ValleyPipe:
      return "valley";
    case Shape::Sawtooth:
      return "sawtooth";
    case Shape::FewDistinct:
      return "few-distinct";
  }
  // Reached by no listed enumerator. It gives the function a return on every path.
  return "?";
}

// n addresses in the given order. Every text starts with the same ten bytes, so the order is
// decided past the eight-byte head; some are removed markers.
Texts shaped(Shape shape, int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (shape) {
      case Shape::Random:
        keys[static_cast<size_t>(i)] = static_cast<int>(rng() % 1000000);
        break;
      case Shape::Ascending:
        keys[static_cast<size_t>(i)] = i;
        break;
      case Shape::Descending:
        keys[static_cast<size_t>(i)] = n - i;
        break;
      case Shape::OrganPipe:
        // For n = 9, OrganPipe gives 0,1,2,3,4,3,2,1,0 and ValleyPipe gives 8,7,6,5,4,5,6,7,8.
        keys[static_cast<size_t>(i)] = std::min(i, n - 1 - i);
        break;
      case Shape::ValleyPipe:
        keys[static_cast<size_t>(i)] = std::max(i, n - 1 - i);
        break;
      case Shape::Sawtooth:
        keys[static_cast<size_t>(i)] = i % 97;
        break;
      case Shape::FewDistinct:
        keys[static_cast<size_t>(i)] = static_cast<int>(rng() % 4);
        break;
    }
  }
  Texts out;
  out.reserve(keys.size());
  char buf[32];
  for (int k : keys) {
    std::snprintf(buf, sizeof buf, "subscriber%07d@x.com", k);
    out.push_back(buf);
  }
  if (shape == Shape::Random) {
    // Entries 0, 11, 22 and so on of a Random list become "**".
    for (size_t i = 0; i < out.size(); i += 11) out[i] = "**";
  }
  return out;
}

constexpr Shape kShapes[] = {Shape::Random,     Shape::Ascending,  Shape::Descending,
                             Shape::OrganPipe,  Shape::ValleyPipe, Shape::Sawtooth,
                             Shape::FewDistinct};

TEST(QuickSort, SameOrderAsThePlainProcedureOnSmallListsOfEveryShape) {
  for (Shape shape : kShapes) {
    for (int n : {2, 3, 9, 64, 257, 2000}) {
      const Texts in = shaped(shape, n, static_cast<uint32_t>(n));
      for (bool descending : {false, true}) {
        SCOPED_TRACE(std::string(shapeName(shape)) + " n=" + std::to_string(n) +
                     (descending ? " descending" : " ascending"));
        // The plain procedure is first checked against std::sort. A fault in the reference then
        // stops the case before the library sort is judged against it. The seed is n, so each size
        // gets its own list.
        const Texts expected = plainQuickSorted(in, descending);
        ASSERT_EQ(expected, stdSorted(in, descending));
        EXPECT_EQ(sorted(in, descending, false), expected);
      }
    }
  }
}

TEST(QuickSort, LargeListsOfEveryShapeOnBothCores) {
  for (Shape shape : kShapes) {
    // At 200000 entries the plain procedure, quadratic on ordered input, is too slow to use, so
    // only std::sort is the reference.
    const Texts in = shaped(shape, 200000, 5);
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::string(shapeName(shape)) + (descending ? " descending" : " ascending"));
      EXPECT_EQ(sorted(in, descending, false), stdSorted(in, descending));
    }
  }
}

TEST(QuickSort, HeapSortFinishesRangesThatKeepSplittingBadly) {
  for (int badSplits : {0, 2}) {
    for (Shape shape : {Shape::Random, Shape::Ascending, Shape::OrganPipe}) {
      const Texts in = shaped(shape, 70000, 9);
      for (bool descending : {false, true}) {
        AddressList list = AddressList::fromTexts(in);
        // The fourth argument is the number of bad splits allowed before the fallback named in the
        // test. With 0 or 2 the result must still match std::sort.
        QuickSortList(list, list.upper(), descending, badSplits);
        EXPECT_EQ(list.texts(), stdSorted(in, descending))
            << shapeName(shape) << " with " << badSplits << " bad splits allowed";
      }
    }
  }
}

TEST(QuickSort, HandlesLongRunsOfEqualAndOrderedEntries) {
  Texts in(20000, "**");
  // Every tenth of the 20000 markers becomes "k0" to "k1999". Byte order is not numeric here
  // ("k10" < "k2"), and the markers form runs of nine equal entries.
  for (int i = 0; i < 2000; ++i) in[static_cast<size_t>(i) * 10] = "k" + std::to_string(i);
  EXPECT_EQ(sorted(in, false, false), stdSorted(in, false));
}

TEST(BubbleSort, ReportsAtPassEndsDivisibleBy250) {
  auto reports = [](int n) {
    Texts in;
    // Strictly descending input, so every pass has work. The fixed-width suffix makes byte order
    // equal numeric order.
    for (int i = n; i > 0; --i) in.push_back("e" + std::to_string(100000 + i));
    AddressList list = AddressList::fromTexts(in);
    RecordingProgress progress;
    BubbleSortList(list, list.upper(), false, progress);
    return progress;
  };
  EXPECT_EQ(reports(1).yields.size(), 1u);  // one pass comparing nothing, end index 0
  EXPECT_EQ(reports(1).value, 100);
  // With 2 or 250 entries the pass ends run from n - 1 down to 1, none a multiple of 250, so
  // nothing is reported.
  EXPECT_EQ(reports(2).yields.size(), 0u);
  EXPECT_EQ(reports(250).yields.size(), 0u);
  const RecordingProgress p = reports(251);  // the first pass ends at 250
  ASSERT_GE(p.yields.size(), 1u);
  EXPECT_EQ(p.value, 0);
  const RecordingProgress big = reports(1001);
  ASSERT_EQ(big.yields.size(), 4u);  // pass bounds 1000, 750, 500 and 250; the last pass ends at 1
  EXPECT_EQ(big.value, 75);
}

}  // namespace
}  // namespace brisko
