// Runs the companion command line as a user would and reads what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int exit_code = -1;
  std::string out;
};

Result RunTool(const std::string& arguments) {
  const std::string command =
      std::string(MOZARU_TOOL) + " " + arguments + " 2>/dev/null";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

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
  EXPECT_EQ(lines[149].substr(0, 17), "149\t試行錯誤\t");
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
  };
  for (const char* arguments : cases) {
    const Result result = RunTool(arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments;
    EXPECT_TRUE(result.out.empty()) << arguments;
  }
}

}  // namespace
