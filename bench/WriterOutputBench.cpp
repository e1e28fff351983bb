// Writing N objects through the output layer should cost time linear in N:
// the buffer grows by doubling, never in fixed steps.
#include <benchmark/benchmark.h>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"

namespace {

void BM_WriteObjects(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    tv::PdfWriter* ctx = tv::pdfw_new();
    if (tv::pdfw_open_file(ctx, "") != 1) {
      state.SkipWithError("no in-memory document");
      tv::pdfw_delete(ctx);
      break;
    }
    for (int i = 0; i < count; ++i) {
      tv::pdfw_begin_object(ctx, 0);
      tv::pdfw_printf(ctx, " <</Type /Annot /Rect [%f %f %f %f] >> endobj ", i * 0.5, 1.25, 100.0,
                      200.75);
    }
    benchmark::DoNotOptimize(tv::pdfw_take_output(ctx));
    tv::pdfw_end_document(ctx);
    tv::pdfw_set_scope(ctx, tv::kScopeObject);
    tv::pdfw_delete(ctx);
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_WriteObjects)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Complexity(benchmark::oN);

}  // namespace
