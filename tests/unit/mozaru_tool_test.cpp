// Runs the companion command line as a user would and reads what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An exit code of -1 means that the pipe could not be opened or that the command did not end by a
// normal exit.
struct Result {
  int exit_code = -1;
  std::string out;
};

// The command goes through the shell that popen starts, so arguments may hold shell quoting; ''
// reaches the tool as an empty argument. Error output is discarded, so out holds standard output
// alone.
Result RunTool(const std::string& arguments) {
  const std::string command =
      std::string(MOZARU_TOOL) + " " + arguments + " 2>/dev/null";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  // Reads to the end before pclose waits, as a child with more output than the pipe holds would
  // otherwise be stuck writing.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The newline that ends the text adds no empty element: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MozaruToolTest, TraceIsReproducibleJsonLines) {
  const Result a = RunTool("trace --seed 7 --puzzles 3 --moves");
  const Result b = RunTool("trace --seed 7 --puzzles 3 --moves");
  ASSERT_EQ(a.exit_code, 0);
  EXPECT_EQ(a.out, b.out);
  const std::vector<std::string> lines = Lines(a.out);
  ASSERT_EQ(lines.size(), 3u);
  // The groups are numbered by their opening brackets: 1 is the puzzle, 2 the last of the four
  // columns, 3 the lifted count and 4 the moves. Adding a group before these shifts the indexes
  // used below.
  const std::regex shape(
      R"(\{"puzzle":(\d+),"case":"builtin","columns":\[)"
      R"((\{"source":"builtin","index":\d+,"idiom":"[^"]+"\},?){4}\],)"
      R"("lifted":(\d+),"moves":(\d+),"background":[0-3],"log":\[(\[\d+,\d+\],?)+\]\})");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, shape)) << lines[i];
    EXPECT_EQ(std::stoi(match[1]), static_cast<int>(i) + 1);
    EXPECT_LT(std::stoi(match[3]), 16);
    const int moves = std::stoi(match[4]);
    EXPECT_GE(moves, 30);
    EXPECT_LE(moves, 49);
  }
  // Without this a tool that ignored its seed would still pass the comparison of the two equal
  // runs.
  EXPECT_NE(RunTool("trace --seed 8 --puzzles 3 --moves").out, a.out);
  EXPECT_EQ(Lines(RunTool("trace --seed 7 --puzzles 3").out)[0].find("\"log\""),
            std::string::npos);
}

TEST(MozaruToolTest, IdiomsListsTheTable) {
  const Result result = RunTool("idioms");
  ASSERT_EQ(result.exit_code, 0);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 150u);
  EXPECT_EQ(lines[0],
            "0\t挙措進退\tきょそしんたい\t日常のちょっとした動作、身のこなし");
  // The length is in bytes of UTF-8: three digits, a tab, four characters of three bytes each and
  // another tab make 17.
  EXPECT_EQ(lines[149].substr(0, 17), "149\t試行錯誤\t");
}

// The user's idioms and the only-user setting, read from a data folder,
// decide the order of puzzle kinds: u user, m mixed, b built-in.
TEST(MozaruToolTest, TraceFollowsTheUsersFiles) {
  const std::string b37(37, 'b');
  struct Case {
    int users;
    bool only_user;
    std::string expected;
  };
  // The run lengths fit 150 built-in idioms at four to a puzzle. Two user idioms share the first
  // puzzle with two built-in ones, and the remaining 148 fill 37 puzzles. One user idiom takes
  // three built-in ones, leaving 147, enough for 36 full puzzles.
  const Case cases[] = {
      {1, false, "m" + std::string(36, 'b') + "m"},
      {2, false, "m" + b37 + "m"},
      {4, false, "u" + b37 + "u"},
      {6, false, "um" + b37 + "u"},
      {1, true, "mmmm"},
      {2, true, "mmmm"},
      {4, true, "uuuu"},
      {5, true, "uuuuu"},
      {6, true, "uuuuuu"},
  };
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() /
      ("mozaru-trace-" + std::to_string(getpid()));
  std::filesystem::create_directories(data);
  for (const Case& c : cases) {
    {
      // The inner block ends the stream's life, so the file is flushed and closed before the tool
      // reads it.
      std::ofstream idioms(data / "jukugo.txt", std::ios::binary);
      for (int i = 0; i < c.users; ++i) {
        idioms << "自作" << static_cast<char>('A' + i)
               << "語\r\n意味\r\nよみ\r\n";
      }
      std::ofstream(data / "Data.ini")
          << "[TuikaOnly]\nAtai=" << (c.only_user ? 1 : 0) << "\n";
    }
    const Result result =
        RunTool("trace --seed 3 --puzzles " +
                std::to_string(c.expected.size()) + " --data " + data.string());
    ASSERT_EQ(result.exit_code, 0);
    std::string seen;
    for (const std::string& line : Lines(result.out)) {
      // The 8 is the length of the searched text, so at points to the first letter of the kind,
      // which is the letter the expected strings use.
      const size_t at = line.find("\"case\":\"") + 8;
      seen += line[at];
      // User idioms fill the leftmost columns.
      const size_t last_user = line.rfind("\"source\":\"user\"");
      const size_t first_builtin = line.find("\"source\":\"builtin\"");
      // The order can be checked only in a line with both sources, that is, a mixed puzzle.
      if (last_user != std::string::npos &&
          first_builtin != std::string::npos) {
        EXPECT_LT(last_user, first_builtin) << line;
      }
    }
    EXPECT_EQ(seen, c.expected)
        << c.users << " user idioms, only-user " << c.only_user;
  }
  std::filesystem::remove_all(data);
}

TEST(MozaruToolTest, BadArgumentsExitTwo) {
  const char* cases[] = {
      "",
      "frobnicate",
      "trace --seed",
      "trace --seed x",
      "trace --seed -1",
      "trace --puzzles 0",
      "trace --puzzles 3x",
      "trace --colour",
      "idioms extra",
      // An empty folder is a mistake in every subcommand that takes one,
      // never the root folder or a read before the string's start.
      "trace --data ''",
      "render --data '' -o /dev/null",
      "record --data '' -o /dev/null",
      "check --data ''",
      "preview-picture --data '' -o /dev/null",
  };
  for (const char* arguments : cases) {
    const Result result = RunTool(arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments;
    EXPECT_TRUE(result.out.empty()) << arguments;
  }
}

// A picture too large for the memory the process may have is an error
// like any other: said with what could not be had, and exit 1, not an
// abort. The form itself goes on without its background picture.
TEST(MozaruToolTest, RenderBeyondTheMemoryLimitSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
  char folder[] = "/tmp/mozaru_tool_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string picture = std::string(folder) + "/huge.png";
  // A gigabyte of address space runs the program, but holds no picture of
  // 16384 by 16384 pixels at four bytes each.
  const std::string command = "ulimit -v 1000000; " + std::string(MOZARU_TOOL) +
                              " render --size 16384x16384 -o " + picture +
                              " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_EQ(out,
            "mozaru: render: cairo refused a 16384x16384 RGB24 surface: out "
            "of memory\n");
}

}  // namespace
