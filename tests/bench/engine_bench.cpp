// How long the engine's two regular jobs take: starting a puzzle (choice of
// idioms and scramble, no picture) and one step tick.
#include <benchmark/benchmark.h>

#include "model/engine.h"

namespace mozaru {
namespace {

void BM_StartPuzzle(benchmark::State& state) {
  Generator generator(1);
  SaverEngine engine(ComputeLayout(1920, 1080, 96), {}, SaverSettings{},
                     generator);
  for (auto _ : state) {
    engine.StartPuzzle();
    benchmark::DoNotOptimize(engine.scramble_length());
  }
}
BENCHMARK(BM_StartPuzzle);

// Ticks through whole puzzles, so the figure is the average over replay
// steps, solved displays, pauses and puzzle starts.
void BM_Tick(benchmark::State& state) {
  Generator generator(1);
  SaverEngine engine(ComputeLayout(1920, 1080, 96), {}, SaverSettings{},
                     generator);
  for (auto _ : state) {
    engine.Timer1Timer();
    benchmark::DoNotOptimize(engine.TakeDamage());
  }
}
BENCHMARK(BM_Tick);

}  // namespace
}  // namespace mozaru

BENCHMARK_MAIN();
