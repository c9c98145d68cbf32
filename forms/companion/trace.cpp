/*
 * Runs the saver's engine without a window and prints how its puzzles were set up, and also lists
 * the built-in idioms. RunTrace calls the engine's timer method in a loop with no waiting, watches
 * the count of puzzles started, and has PrintPuzzle describe the engine's state whenever that
 * count changes. The JSON is put together by hand, so the idioms' texts go through JsonString to
 * stay valid inside quotes.
 */
#include "forms/companion/trace.h"

#include <string>

#include "base/utf.h"
#include "forms/startup.h"
#include "model/builtin_idioms.h"
#include "model/engine.h"
#include "model/generator.h"
#include "model/layout.h"
#include "platform/program_folder.h"

namespace mozaru::tool {
namespace {

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (const char c : Utf16ToUtf8(text)) {
    // Where char is signed, a byte such as 0xE3 is negative and would pass the test for less than
    // 0x20; the cast keeps such bytes out of the escapes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* CaseName(PuzzleCase puzzle_case) {
  switch (puzzle_case) {
    case PuzzleCase::kUser:
      return "user";
    case PuzzleCase::kMixed:
      return "mixed";
    case PuzzleCase::kBuiltIn:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumeration.
      break;
  }
  return "builtin";
}

void PrintPuzzle(const SaverEngine& engine, bool with_moves,
                 std::ostream& out) {
  const Slate& slate = engine.slate();
  out << "{\"puzzle\":" << engine.puzzles_started() << ",\"case\":\""
      << CaseName(slate.puzzle_case) << "\",\"columns\":[";
  for (int c = 0; c < kColumnCount; ++c) {
    const SlateColumn& column = slate.columns[c];
    out << (c ? "," : "") << "{\"source\":\""
        << (column.source == IdiomSource::kUser ? "user" : "builtin")
        << "\",\"index\":" << column.index
        << ",\"idiom\":" << JsonString(column.entry.idiom) << "}";
  }
  out << "],\"lifted\":" << engine.board().lifted_tile()
      << ",\"moves\":" << engine.scramble_length()
      << ",\"background\":" << engine.background();
  if (with_moves) {
    out << ",\"log\":[";
    // The log is numbered from 1, so the loop runs from 1 to the scramble's length inclusive; a
    // length of 0 prints an empty array.
    for (int j = 1; j <= engine.scramble_length(); ++j) {
      const Move move = engine.LoggedMove(j);
      out << (j > 1 ? "," : "") << "[" << move.tile << "," << move.vacated_slot
          << "]";
    }
    out << "]";
  }
  out << "}\n";
}

}  // namespace

Result<int> RunTrace(Args& args, std::ostream& out) {
  // Without --seed the clock chooses, so a run that is to be repeated needs the option.
  uint64_t seed = SeedFromClock();
  int puzzles = 5;
  bool with_moves = false;
  platform::DataFolders data = platform::ProgramDataFolders();
  while (!args.Done()) {
    const std::string_view option = args.Next();
    Status taken;
    if (option == "--seed") {
      taken = Into(args.Seed(option), seed);
    } else if (option == "--puzzles") {
      taken = Into(args.Integer(option, 1, 1000000), puzzles);
    } else if (option == "--moves") {
      with_moves = true;
    } else if (option == "--data") {
      taken = Into(args.Data(option), data);
    } else {
      return Error{"trace: unknown option '" + std::string(option) + "'"};
    }
    MOZARU_TRY(taken);
  }

  Generator generator(seed);
  SaverStart start = ReadSaverStart(data);
  SaverEngine engine(ComputeLayout(1024, 768, 96), std::move(start.user_idioms),
                     start.settings, generator);
  // The state the constructor leaves is printed before any tick; the loop then has only changes to
  // look for.
  PrintPuzzle(engine, with_moves, out);
  while (engine.puzzles_started() < puzzles) {
    // Kept from before the tick, since a tick that starts no puzzle leaves the count alone and
    // must print nothing.
    const int before = engine.puzzles_started();
    engine.Timer1Timer();
    if (engine.puzzles_started() != before) {
      PrintPuzzle(engine, with_moves, out);
    }
  }
  return 0;
}

Result<int> RunIdioms(Args& args, std::ostream& out) {
  if (!args.Done()) {
    return Error{"idioms: unexpected argument '" + std::string(args.Next()) +
                 "'"};
  }
  // The first column is the entry's place in the table, counted from 0.
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    const IdiomView& entry = BuiltInIdioms()[i];
    out << i << '\t' << Utf16ToUtf8(entry.idiom) << '\t'
        << Utf16ToUtf8(entry.reading) << '\t' << Utf16ToUtf8(entry.meaning)
        << '\n';
  }
  return 0;
}

}  // namespace mozaru::tool
