#include "../tests/domain/status_reference.h"
#include "domain/congelado.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tamarel;

namespace {

// What the store passes to statusOf for one credit.
struct StoredCredit {
    std::vector<Adjustment> adjustments;
    std::optional<std::string> freeze;
    std::optional<MaturityTerms> maturity;
    std::vector<Payment> payments;
    std::optional<QuietoTerms> quieto;
    std::optional<std::vector<Installment>> installments;
};

const std::string kToday = "2025-09-15";

MaturityTerms dailyTerms(int cuotas, const std::string& start) {
    return {"flat", 2000, cuotas, "daily", start, {1, 2, 3, 4, 5, 6}, true, 100};
}

std::vector<Installment> planOf(const MaturityTerms& m, std::int64_t capital) {
    return buildSchedule({capital, m.metodo, m.tasaBps, m.cuotas, m.frecuencia, m.fechaInicio, m.diasCobro,
                          m.saltaFestivos, m.unidadRedondeo})
        .installments;
}

// One payment of `monto` every `every` days from `start`, `count` of them.
std::vector<Payment> payments(const std::string& start, int count, int every, std::int64_t monto) {
    std::vector<Payment> out;
    for (int k = 0; k < count; ++k) {
        out.push_back({"p" + std::to_string(k), monto, addDays(start, std::int64_t{k} * every), false});
    }
    return out;
}

// A daily credit of `cuotas` installments that fell due `overdueDays` days before today, paid in
// part: one payment every third installment.
StoredCredit overdue(int cuotas, int overdueDays) {
    // Six collection days a week: start far enough back for the plan to end overdueDays ago.
    const std::string start = addDays(kToday, -(std::int64_t{cuotas} * 7 / 6 + overdueDays + 2));
    const MaturityTerms m = dailyTerms(cuotas, start);
    std::vector<Installment> plan = planOf(m, std::int64_t{cuotas} * 10000);
    return {{}, std::nullopt, m, payments(start, cuotas / 3, 3, 12000), std::nullopt, std::move(plan)};
}

StoredCredit plainCredit() {
    const MaturityTerms m = dailyTerms(24, "2025-09-01");
    return {{}, std::nullopt, m, payments("2025-09-02", 10, 1, 5000), std::nullopt, planOf(m, 100000)};
}

StoredCredit quietoCredit() {
    StoredCredit c;
    c.quieto = QuietoTerms{2000000, 1000, "2024-09-10", 100};
    c.payments = payments("2024-10-10", 11, 30, 200000);
    c.adjustments = {{"2025-03-01", -200000, 0, "capital"}};
    return c;
}

StoredCredit adjustedCredit() {
    StoredCredit c = plainCredit();
    c.adjustments = {{"2025-09-05", 10000, 0, "total"},
                     {"2025-09-08", -5000, 0, "total"},
                     {"2025-09-08", 2000, 1, "total"}};
    return c;
}

StoredCredit frozenCredit() {
    StoredCredit c = overdue(60, 40);
    c.freeze = addDays(kToday, -20);
    c.payments.push_back({"late", 30000, addDays(kToday, -5), false});
    return c;
}

CreditStatus statusOfStored(const StoredCredit& c) {
    return statusOf(c.adjustments, kToday, c.freeze, c.maturity, c.payments, c.quieto, c.installments);
}

void runStatus(benchmark::State& state, const StoredCredit& c) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(statusOfStored(c));
    }
}

void plain(benchmark::State& state) {
    runStatus(state, plainCredit());
}
void interestOnly(benchmark::State& state) {
    runStatus(state, quietoCredit());
}
void adjusted(benchmark::State& state) {
    runStatus(state, adjustedCredit());
}
void frozen(benchmark::State& state) {
    runStatus(state, frozenCredit());
}
void longOverdue(benchmark::State& state) {
    runStatus(state, overdue(60, 300));
}

// A collector's list: every credit's status, as when the list opens.
void collectorList(benchmark::State& state) {
    std::vector<StoredCredit> route;
    for (int k = 0; k < 20; ++k) {
        route.push_back(plainCredit());
        route.push_back(quietoCredit());
        route.push_back(adjustedCredit());
        route.push_back(frozenCredit());
        route.push_back(overdue(40, 30 + 10 * k));
    }
    for (auto _ : state) {
        for (const StoredCredit& c : route) {
            benchmark::DoNotOptimize(statusOfStored(c));
        }
    }
    state.counters["credits/s"] = benchmark::Counter(static_cast<double>(state.iterations() * route.size()),
                                                     benchmark::Counter::kIsRate);
}

// Growth: installments and overdue periods (and with them the payments) grow together.
void overdueGrowth(benchmark::State& state) {
    const StoredCredit c = overdue(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(statusOfStored(c));
    }
    state.SetComplexityN(state.range(0) + state.range(1));
}

// The same credits through the plain definition, which recomputes a full status per period.
void overdueGrowthPlainDefinition(benchmark::State& state) {
    const StoredCredit c = overdue(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            creditStatus(test::referenceExtendAfterMaturity(*c.installments, *c.maturity, c.payments, kToday),
                         c.payments, kToday));
    }
    state.SetComplexityN(state.range(0) + state.range(1));
}

} // namespace

BENCHMARK(plain);
BENCHMARK(interestOnly);
BENCHMARK(adjusted);
BENCHMARK(frozen);
BENCHMARK(longOverdue);
BENCHMARK(collectorList)->Unit(benchmark::kMicrosecond);
BENCHMARK(overdueGrowth)->Args({15, 100})->Args({150, 1000})->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(overdueGrowthPlainDefinition)
    ->Args({15, 100})
    ->Args({150, 1000})
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
