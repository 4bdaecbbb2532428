// A list past 4 GiB, as the command line loads one: places past 32 bits in slots, removal
// records, line ends and the duplicates' reasons, and a line longer than 4 GiB whose size is
// kept aside. The file is mostly a hole, so it costs no disk, only the memory of reading it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/available_memory.h"
#include "list/line_starts.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "steps/duplicates.h"
#include "steps/removal_report.h"
#include "steps/sorting.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

TEST(WideList, PlacesPastFourGiBKeepLinesReasonsAndSizes) {
  BRISKO_SKIP_UNDER_SANITIZER("reading 4 GiB takes minutes there");
  constexpr uint64_t kHole = (uint64_t{4} << 30) + 4096;  // where the last lines start
  const auto available = availableMemory();
  if (!available || *available < kHole + (uint64_t{2} << 30)) {
    GTEST_SKIP() << "needs about 6 GiB of memory free";
  }
  test::TempDir dir;
  const std::string path = dir.file("wide.txt");
  const std::string head = "b@x.com\na@x.com\n";
  // Line 3: NUL bytes up to the hole's end, one entry longer than 4 GiB.
  const std::string tail = "\nc@x.com\nB@X.COM\na@x.com\nz@x.com\nc@x.com";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kHole)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  NoProgress quiet;
  LoadResult loaded = loadListFile(path, quiet);
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  AddressList& list = loaded.list;
  ASSERT_EQ(list.size(), 8);
  const Entry* e = list.entries();
  EXPECT_EQ(list.sizeOf(e[2]), kHole - head.size());
  EXPECT_EQ(list.at(2).front(), '\0');
  EXPECT_EQ(list.at(2).back(), '\0');
  const std::vector<std::string> last{"c@x.com", "B@X.COM", "a@x.com", "z@x.com", "c@x.com"};
  Place place = kHole + 1;
  const LineStarts lines(list);
  for (int32_t i = 3; i < 8; ++i) {
    EXPECT_EQ(list.at(i), last[static_cast<size_t>(i - 3)]);
    EXPECT_EQ(e[i].place(), place);
    EXPECT_EQ(lines.lineOf(e[i].place()), static_cast<uint32_t>(i + 1));
    place += last[static_cast<size_t>(i - 3)].size() + 1;
  }

  // Duplicates name the lines they repeat, one of them past 4 GiB.
  EXPECT_EQ(RemoveDuplicates(list, quiet), 3);
  std::vector<std::string> rows;
  forEachRemoved(list, [&](const RemovedRow& r) {
    rows.push_back(std::to_string(r.line) + "|" + std::string(r.address) + "|" + r.reason);
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"5|B@X.COM|same as line 1",
                                            "6|a@x.com|same as line 2",
                                            "8|c@x.com|same as line 4"}));

  // The long line removed by hand keeps its size in the record, and comes back whole.
  ASSERT_TRUE(list.markRemoved(2, kByHand, 0));
  EXPECT_EQ(list.removals()[3].size(), kHole - head.size());
  EXPECT_EQ(list.removals()[3].place(), head.size());

  QuickSortList(list, list.upper(), false);
  const std::string saved = dir.file("saved.txt");
  ASSERT_FALSE(saveListFile(saved, list, quiet, kLf).error);
  EXPECT_EQ(test::readFile(saved), "a@x.com\nb@x.com\nc@x.com\nz@x.com\n");

  ASSERT_EQ(list.putBack({3}), 1);
  int32_t back = -1;
  for (int32_t i = 0; i <= list.upper(); ++i) {
    if (list.sizeOf(list.entries()[i]) > 8 && list.at(i)[0] == '\0') back = i;
  }
  ASSERT_EQ(back, 0);  // NUL sorts first
  EXPECT_EQ(list.sizeOf(list.entries()[0]), kHole - head.size());
}

}  // namespace
}  // namespace brisko
