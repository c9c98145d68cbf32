// The headless engine ticked for a long time, as a saver left running for
// days would tick it: once with the built-in idioms only, once with a few
// user idioms and the only-user setting. The resident set must stay flat;
// built with AddressSanitizer, LeakSanitizer checks at exit that nothing was
// lost on the way.
//
//   soak_engine [TICKS]    (1,000,000 unless a number is given)
//
// Exits 1 when, after the first 20,000 ticks, the resident set grew by more
// than 1 MB or the bytes held allocated by more than 64 kB, or when the engine
// stopped cycling through puzzles as it should.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/engine.h"

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer runtime; GCC installs no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

// AddressSanitizer keeps freed blocks in a quarantine of 256 MB by default,
// so that late uses of them are caught; every tick frees a little, and the
// resident set would grow until the quarantine is full whether or not the
// engine leaks. A quarantine of 1 MB still holds the blocks of the last
// few hundred ticks, and keeps that growth well below the limit.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=1";
}
#endif

namespace {

using namespace mozaru;

constexpr long kAllowedGrowthKb = 1024;
// What the engine holds may grow only until its tables and texts have met
// their largest sizes; a leak of a few bytes a puzzle goes past this.
constexpr size_t kAllowedHeapGrowth = 64 << 10;
// Samples of the resident set, spread over the run.
constexpr int64_t kSampleEvery = 10'000;
// Allocators settle their first arenas and caches in the first ticks; the
// growth is measured from here so that it shows only what keeps growing.
constexpr int64_t kWarmUpTicks = 20'000;

// The bytes the program holds allocated, without the allocator's own
// bookkeeping.
size_t HeapInUse() {
#ifdef __SANITIZE_ADDRESS__
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

long RssKilobytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

struct Run {
  const char* name;
  std::vector<IdiomEntry> user_idioms;
  SaverSettings settings;
};

// Ticks one engine as the saver window does, taking the damage after every
// tick, and reports whether it stayed flat and kept cycling.
bool Soak(const Run& run, int64_t ticks) {
  const long rss_before = RssKilobytes();
  Generator generator(20240611);
  SaverEngine engine(ComputeLayout(1920, 1080, 96), run.user_idioms,
                     run.settings, generator);
  const long rss_start = RssKilobytes();
  const size_t heap_start = HeapInUse();
  size_t heap_baseline = heap_start;
  long rss_baseline = rss_start;
  long rss_max = rss_start;
  int64_t bad_slates = 0;
  int last_puzzle = engine.puzzles_started();
  for (int64_t tick = 1; tick <= ticks; ++tick) {
    engine.Timer1Timer();
    engine.TakeDamage();
    if (engine.puzzles_started() != last_puzzle) {
      last_puzzle = engine.puzzles_started();
      // With the only-user setting every column must come from the user's
      // table, puzzle after puzzle, however often the table starts over.
      if (run.settings.only_user_idioms) {
        for (const SlateColumn& column : engine.slate().columns) {
          bad_slates += column.source != IdiomSource::kUser;
        }
      }
    }
    if (tick % kSampleEvery == 0 || tick == kWarmUpTicks) {
      const long rss = RssKilobytes();
      rss_max = std::max(rss_max, rss);
      if (tick == kWarmUpTicks) {
        rss_baseline = rss;
        heap_baseline = HeapInUse();
      }
    }
  }
  const long rss_end = RssKilobytes();
  rss_max = std::max(rss_max, rss_end);
  const int64_t puzzles = engine.puzzles_started();
  const long growth = rss_end - rss_baseline;

  std::printf(
      "%s: %lld ticks, %lld puzzles; RSS before the engine %ld kB, at start "
      "%ld kB, after %lld ticks %ld kB, at end %ld kB, max %ld kB; growth "
      "%+ld kB (allowed %ld kB)\n",
      run.name, static_cast<long long>(ticks), static_cast<long long>(puzzles),
      rss_before, rss_start, static_cast<long long>(kWarmUpTicks), rss_baseline,
      rss_end, rss_max, growth, kAllowedGrowthKb);
  const size_t heap_end = HeapInUse();
  std::printf(
      "%s: heap in use at start %zu bytes, after %lld ticks %zu bytes, at end "
      "%zu bytes\n",
      run.name, heap_start, static_cast<long long>(kWarmUpTicks), heap_baseline,
      heap_end);

  bool ok = true;
  if (growth > kAllowedGrowthKb) {
    std::printf("%s: FAIL: the resident set grew by %ld kB\n", run.name,
                growth);
    ok = false;
  }
  if (heap_end > heap_baseline + kAllowedHeapGrowth) {
    std::printf("%s: FAIL: the heap in use grew by %zu bytes\n", run.name,
                heap_end - heap_baseline);
    ok = false;
  }
  // A puzzle takes between 46 and 95 ticks (a scramble of 30 to 49 moves,
  // its replay and the pause), so a run that started fewer puzzles stalled.
  if (puzzles < ticks / 96) {
    std::printf("%s: FAIL: only %lld puzzles in %lld ticks\n", run.name,
                static_cast<long long>(puzzles), static_cast<long long>(ticks));
    ok = false;
  }
  if (bad_slates != 0) {
    std::printf(
        "%s: FAIL: %lld built-in idioms despite the only-user setting\n",
        run.name, static_cast<long long>(bad_slates));
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t ticks = argc > 1 ? std::stoll(argv[1]) : 1'000'000;
  if (ticks < kWarmUpTicks) {
    std::fprintf(stderr, "soak_engine: at least %lld ticks\n",
                 static_cast<long long>(kWarmUpTicks));
    return 2;
  }
  const std::vector<IdiomEntry> user_idioms = {
      {u"一石二鳥", u"一つのことで二つの得をすること", u"いっせきにちょう"},
      {u"疑心暗鬼", u"疑い出すと何でもないことまで恐ろしく思えること",
       u"ぎしんあんき"},
      {u"春夏秋冬", u"", u""},
      {u"𠮷野家", std::u16string(40, u'あ'), u"よしのや"},
      {u"花鳥風月", u"自然の美しい景色", u"かちょうふうげつ"},
      {u"以心伝心", u"言葉を使わずに心が通じ合うこと", u"いしんでんしん"},
  };
  bool ok = Soak({"built-in idioms", {}, SaverSettings{}}, ticks);
  ok = Soak({"six user idioms, only-user", user_idioms,
             SaverSettings{.interval_ms = 1,
                           .colour_by_idiom = true,
                           .only_user_idioms = true}},
            ticks) &&
       ok;
  return ok ? 0 : 1;
}
