// The floor a load is measured against: a file read whole into fresh memory with `read`, and
// its lines counted with `memchr`, as the simplest program that looks at every byte of it would.
//
//   line_count FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: line_count FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> bytes(new char[size + 1]);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.get() + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  size_t lines = 0;
  const char* end = bytes.get() + got;
  for (const char* p = bytes.get(); (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
       ++p) {
    ++lines;
  }
  std::printf("%zu\n", lines);
  return 0;
}
