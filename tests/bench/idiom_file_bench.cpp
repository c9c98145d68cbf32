// Reading a huge jukugo.txt: a file of 31 MB in code page 932 (three
// lines a group, CR LF, as an old Japanese editor writes it) is made in a
// temporary folder, read by ReadUserIdiomFile in a child process of its own,
// and converted by `iconv -f CP932 -t UTF-16LE` as the yardstick. Both are
// timed by the CPU time their process used (so that other work on the
// machine hardly skews the ratio) and the reader's peak memory is its
// process's peak resident set. The folder is removed at the end. The saver
// reads no more than kUserIdiomFileLimit (32 MB) of the file, so the default
// stays just below it, where reader and yardstick see the same bytes.
//
//   idiom_file_bench [MEGABYTES] [RUNS]     defaults 31 and 3
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "forms/user_file.h"

namespace {

namespace fs = std::filesystem;

// Code page 932 bytes of JIS level-1 kanji (lead bytes 0x89 to 0x97 with
// every trail byte), hiragana (0x82 0x9F to 0x82 0xF1) and the full stop.
struct Cp932Text {
  std::mt19937 random{1};

  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  }
  void Kanji(std::string& out) {
    out += static_cast<char>(Pick(0x89, 0x97));
    int trail = Pick(0x40, 0xFB);
    if (trail == 0x7F) trail = 0x80;
    out += static_cast<char>(trail);
  }
  void Kana(std::string& out) {
    out += '\x82';
    out += static_cast<char>(Pick(0x9F, 0xF1));
  }
};

void WriteIdiomFile(const fs::path& path, size_t bytes) {
  Cp932Text text;
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  size_t written = 0;
  while (written < bytes) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      for (int i = 0; i < 4; ++i) text.Kanji(chunk);
      chunk += "\r\n";
      for (int i = text.Pick(8, 30); i > 0; --i) {
        text.Pick(0, 1) ? text.Kanji(chunk) : text.Kana(chunk);
      }
      chunk += "\x81\x42\r\n";
      for (int i = text.Pick(6, 12); i > 0; --i) text.Kana(chunk);
      chunk += "\r\n";
    }
    out << chunk;
    written += chunk.size();
  }
}

struct Usage {
  double cpu_seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs `argv` with its output thrown away and returns what it used.
Usage RunChild(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Usage usage;
  rusage used{};
  wait4(pid, &usage.status, 0, &used);
  usage.cpu_seconds = used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 +
                      used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
  usage.peak_kb = used.ru_maxrss;
  return usage;
}

// The child's part: read the file as the saver does, and say how many
// idioms it found.
int ReadOnly(const char* path) {
  const mozaru::UserIdiomFile file = mozaru::ReadUserIdiomFile(path);
  std::fprintf(stderr, "read %zu idioms of %lld lines\n", file.idioms.size(),
               static_cast<long long>(file.line_count));
  return file.found && !file.idioms.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so that the lines keep their order with the children's.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
    return ReadOnly(argv[2]);
  }
  const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 31;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-idioms-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "jukugo.txt";
  WriteIdiomFile(file, megabytes << 20);
  std::printf("%s: %.1f MB, code page 932\n", file.c_str(),
              fs::file_size(file) / 1048576.0);

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Usage best_read{1e9};
  Usage best_iconv{1e9};
  long peak_kb = 0;
  bool failed = false;
  for (int run = 0; run < runs; ++run) {
    const Usage read = RunChild({self, "--read", file.string()});
    const Usage iconv =
        RunChild({"iconv", "-f", "CP932", "-t", "UTF-16LE", file.string()});
    failed |= read.status != 0 || iconv.status != 0;
    std::printf("run %d: read %.3f CPU s, peak RSS %.1f MB; iconv %.3f CPU s\n",
                run + 1, read.cpu_seconds, read.peak_kb / 1024.0,
                iconv.cpu_seconds);
    best_read.cpu_seconds = std::min(best_read.cpu_seconds, read.cpu_seconds);
    best_iconv.cpu_seconds =
        std::min(best_iconv.cpu_seconds, iconv.cpu_seconds);
    peak_kb = std::max(peak_kb, read.peak_kb);
  }
  fs::remove_all(folder);
  if (failed) {
    std::printf("a run failed\n");
    return 1;
  }
  std::printf(
      "best of %d: read %.3f CPU s, iconv %.3f CPU s; ratio read/iconv %.2f; "
      "peak RSS of the read %.1f MB\n",
      runs, best_read.cpu_seconds, best_iconv.cpu_seconds,
      best_read.cpu_seconds / best_iconv.cpu_seconds, peak_kb / 1024.0);
  return 0;
}
