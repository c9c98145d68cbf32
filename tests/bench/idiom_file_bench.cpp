// Reading a huge jukugo.txt: a file of 100 MB in code page 932 (three
// lines a group, CR LF, as an old Japanese editor writes it) is made in a
// temporary folder, read by the saver's reader and parser in a child process
// of its own, and converted by `iconv -f CP932 -t UTF-16LE` as the yardstick.
// Both are timed by the CPU time their process used (so that other work on the
// machine hardly skews the ratio) and the reader's peak memory is its
// process's peak resident set. The folder is removed at the end. The saver
// reads no more than kUserIdiomFileLimit (32 MB) of the file; the child
// reads the whole file through the same reader and parser, so that the
// parser is measured at any size and reader and yardstick see the same
// bytes.
//
// Two shapes of file: "ordinary" groups carry a meaning of a sentence and a
// reading of a word or two; "short" groups carry a meaning of a few
// characters and the idiom's reading alone, so that the same size holds
// over three million groups and the cost of each entry outweighs the text.
//
//   idiom_file_bench [ordinary|short] [MEGABYTES] [RUNS]
//                                      defaults ordinary, 100 and 3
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

#include "model/user_idioms.h"
#include "platform/cp932_table.h"
#include "platform/files.h"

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

enum class Shape { kOrdinary, kShort };

void WriteIdiomFile(const fs::path& path, size_t bytes, Shape shape) {
  Cp932Text text;
  const bool short_groups = shape == Shape::kShort;
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  size_t written = 0;
  while (written < bytes) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      for (int i = 0; i < 4; ++i) text.Kanji(chunk);
      chunk += "\r\n";
      for (int i = short_groups ? text.Pick(3, 5) : text.Pick(8, 30); i > 0;
           --i) {
        text.Pick(0, 1) ? text.Kanji(chunk) : text.Kana(chunk);
      }
      if (!short_groups) chunk += "\x81\x42";
      chunk += "\r\n";
      for (int i = short_groups ? text.Pick(4, 6) : text.Pick(6, 12); i > 0;
           --i) {
        text.Kana(chunk);
      }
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

// The child's part: read the whole file as the saver reads its head (the
// bytes handed back behind the parser), and say how many idioms it found.
int ReadOnly(const char* path) {
  mozaru::Result<mozaru::platform::FileBytes> bytes =
      mozaru::platform::ReadFileBytes(path);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.message().c_str());
    return 1;
  }
  const mozaru::UserIdiomFile file = mozaru::ParseUserIdioms(
      bytes->view(), mozaru::platform::Cp932FromIconv,
      [&](size_t offset) { bytes->ReleaseBefore(offset); });
  std::fprintf(stderr, "read %zu idioms of %lld lines\n", file.idioms.size(),
               static_cast<long long>(file.line_count));
  return file.idioms.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so that the lines keep their order with the children's.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
    return ReadOnly(argv[2]);
  }
  int arg = 1;
  Shape shape = Shape::kOrdinary;
  if (arg < argc && std::strcmp(argv[arg], "short") == 0) {
    shape = Shape::kShort;
    ++arg;
  } else if (arg < argc && std::strcmp(argv[arg], "ordinary") == 0) {
    ++arg;
  }
  const size_t megabytes = arg < argc ? std::stoul(argv[arg]) : 100;
  const int runs = arg + 1 < argc ? std::stoi(argv[arg + 1]) : 3;
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-idioms-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "jukugo.txt";
  WriteIdiomFile(file, megabytes << 20, shape);
  std::printf("%s: %.1f MB, code page 932, %s groups\n", file.c_str(),
              fs::file_size(file) / 1048576.0,
              shape == Shape::kShort ? "short" : "ordinary");

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Usage best_read{1e9};
  Usage best_iconv{1e9};
  double worst_ratio = 0;
  long peak_kb = 0;
  bool failed = false;
  for (int run = 0; run < runs; ++run) {
    const Usage read = RunChild({self, "--read", file.string()});
    const Usage iconv =
        RunChild({"iconv", "-f", "CP932", "-t", "UTF-16LE", file.string()});
    failed |= read.status != 0 || iconv.status != 0;
    const double ratio = read.cpu_seconds / iconv.cpu_seconds;
    std::printf(
        "run %d: read %.3f CPU s, peak RSS %.1f MB; iconv %.3f CPU s; "
        "ratio %.2f\n",
        run + 1, read.cpu_seconds, read.peak_kb / 1024.0, iconv.cpu_seconds,
        ratio);
    best_read.cpu_seconds = std::min(best_read.cpu_seconds, read.cpu_seconds);
    best_iconv.cpu_seconds =
        std::min(best_iconv.cpu_seconds, iconv.cpu_seconds);
    worst_ratio = std::max(worst_ratio, ratio);
    peak_kb = std::max(peak_kb, read.peak_kb);
  }
  fs::remove_all(folder);
  if (failed) {
    std::printf("a run failed\n");
    return 1;
  }
  std::printf(
      "best of %d: read %.3f CPU s, iconv %.3f CPU s; ratio read/iconv %.2f, "
      "worst run %.2f; peak RSS of the read %.1f MB\n",
      runs, best_read.cpu_seconds, best_iconv.cpu_seconds,
      best_read.cpu_seconds / best_iconv.cpu_seconds, worst_ratio,
      peak_kb / 1024.0);
  return 0;
}
