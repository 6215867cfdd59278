/*
 * Times buildSchedule with Google Benchmark on three fixed sets of credit terms, each registered
 * as its own case through BENCHMARK_CAPTURE. Each case hands its terms to buildPlan, which
 * rebuilds the whole plan once per iteration and reports how many plans were built per second.
 */
#include "domain/schedule.h"

#include <benchmark/benchmark.h>

using namespace tamarel;

namespace {

void buildPlan(benchmark::State& state, const CreditTerms& terms) {
    for (auto _ : state) {
        // DoNotOptimize keeps each discarded schedule counted as real work, so every iteration
        // pays for one full build.
        benchmark::DoNotOptimize(buildSchedule(terms));
    }
    // kIsRate divides the iteration count by elapsed time; 50000 iterations over 0.5 s reads as
    // 100k plans/s.
    state.counters["plans/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A collector's usual loan, a two-month daily loan, and the longest plan the terms allow.
const CreditTerms kWeeklyFlat{.capital = 100000,
                              .metodo = "flat",
                              .tasaBps = 2000,
                              .cuotas = 24,
                              .frecuencia = "weekly",
                              .fechaInicio = "2025-06-02",
                              .diasCobro = {1, 2, 3, 4, 5, 6},
                              .saltaFestivos = true,
                              .unidadRedondeo = 100};
const CreditTerms kDailyDeclining{.capital = 500000,
                                  .metodo = "declining",
                                  .tasaBps = 150,
                                  .cuotas = 60,
                                  .frecuencia = "daily",
                                  .fechaInicio = "2025-06-02",
                                  .diasCobro = {1, 2, 3, 4, 5, 6},
                                  .saltaFestivos = true,
                                  .unidadRedondeo = 100};
// The longest plan: 1000 monthly installments at a rounding unit of 1, where the other two cases
// use 100.
const CreditTerms kMonthlyDeclining{.capital = 10000000,
                                    .metodo = "declining",
                                    .tasaBps = 10,
                                    .cuotas = 1000,
                                    .frecuencia = "monthly",
                                    .fechaInicio = "2025-06-02",
                                    .diasCobro = {1, 2, 3, 4, 5},
                                    .saltaFestivos = true,
                                    .unidadRedondeo = 1};

} // namespace

// The second argument becomes the case's name suffix, reported as buildPlan/weekly_flat_24.
BENCHMARK_CAPTURE(buildPlan, weekly_flat_24, kWeeklyFlat);
BENCHMARK_CAPTURE(buildPlan, daily_declining_60, kDailyDeclining);
BENCHMARK_CAPTURE(buildPlan, monthly_declining_1000, kMonthlyDeclining);

// Supplies main, which reads the benchmark flags and runs every registered case.
BENCHMARK_MAIN();
