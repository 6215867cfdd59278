// How the status engine grows: eight credit shapes, each at two sizes, the larger with ten times the
// installments (or months), payments and adjustments. A linear engine takes about ten times as
// long; the goal is at most 11 times for every shape. Both sizes of every shape are timed in
// interleaved rounds (the order alternates), after a warm-up; the medians are compared.
#include "domain/congelado.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

std::vector<Installment> planOf(const MaturityTerms& m, std::int64_t capital) {
    return buildSchedule({capital, m.metodo, m.tasaBps, m.cuotas, m.frecuencia, m.fechaInicio, m.diasCobro,
                          m.saltaFestivos, m.unidadRedondeo})
        .installments;
}

// `count` payments of `monto`, one every `every` days from `first`; every seventh one annulled.
std::vector<Payment> payments(const std::string& first, int count, int every, std::int64_t monto) {
    std::vector<Payment> out;
    for (int k = 0; k < count; ++k) {
        out.push_back(
            {"p" + std::to_string(100000 + k), monto, addDays(first, std::int64_t{k} * every), k % 7 == 6});
    }
    return out;
}

// A daily credit of `cuotas` installments (Monday to Saturday) whose plan ends `endedDaysAgo` days
// before today (a negative number: still running).
MaturityTerms daily(int cuotas, int endedDaysAgo) {
    const std::string start = addDays(kToday, -(std::int64_t{cuotas} * 7 / 6 + endedDaysAgo));
    return {"flat", 2000, cuotas, "daily", start, {1, 2, 3, 4, 5, 6}, true, 100};
}

StoredCredit plain(int n) {
    const MaturityTerms m = daily(30 * n, -5 * n);
    return {{},           std::nullopt,         m, payments(addDays(m.fechaInicio, 1), 20 * n, 1, 9000),
            std::nullopt, planOf(m, 250000 * n)};
}

StoredCredit quieto(int n) {
    StoredCredit c;
    const std::string start = addMonths(kToday, -12 * n);
    c.quieto = QuietoTerms{2000000, 1000, start, 100};
    c.payments = payments(addDays(start, 20), 12 * n, 30, 180000);
    for (int k = 0; k < 3 * n; ++k) {
        const char* tipo = k % 3 == 0 ? "capital" : (k % 3 == 1 ? "total" : "interes");
        // Capital raised, the whole debt lowered, a month's interest raised.
        const std::int64_t delta = k % 3 == 0 ? 20000 : (k % 3 == 1 ? -30000 : 1000);
        c.adjustments.push_back({addDays(start, 45 + 120 * k), delta, k % 2, tipo, "a" + std::to_string(k)});
    }
    return c;
}

// "Total" adjustments spread over the plan's life, raising and lowering the debt.
std::vector<Adjustment> adjustmentsOver(const std::string& start, int count, int every) {
    std::vector<Adjustment> out;
    for (int k = 0; k < count; ++k) {
        out.push_back({addDays(start, 3 + std::int64_t{k} * every), k % 2 == 0 ? 15000 : -10000, 0, "total",
                       "a" + std::to_string(k)});
    }
    return out;
}

StoredCredit adjusted(int n) {
    StoredCredit c = plain(n);
    c.adjustments = adjustmentsOver(c.maturity->fechaInicio, 3 * n, 10);
    return c;
}

// Frozen after the plan had matured; payments before and after the freeze, adjustments after it.
StoredCredit frozen(int n) {
    const MaturityTerms m = daily(30 * n, 30 * n);
    StoredCredit c{
        {},           std::nullopt,         m, payments(addDays(m.fechaInicio, 1), 15 * n, 2, 9000),
        std::nullopt, planOf(m, 250000 * n)};
    c.freeze = addDays(kToday, -12 * n);
    const std::vector<Payment> later = payments(addDays(*c.freeze, 1), 10 * n, 1, 5000);
    for (std::size_t k = 0; k < later.size(); ++k) {
        c.payments.push_back(
            {"q" + std::to_string(100000 + k), later[k].monto, later[k].fecha, later[k].anulado});
    }
    for (int k = 0; k < 2 * n; ++k) {
        c.adjustments.push_back(
            {addDays(*c.freeze, 1 + 5 * k), 3000, 0, k % 2 ? "interes" : "capital", "a" + std::to_string(k)});
    }
    return c;
}

StoredCredit matured(int n) {
    const MaturityTerms m = daily(30 * n, 40 * n);
    return {{},           std::nullopt,         m, payments(addDays(m.fechaInicio, 1), 20 * n, 2, 9000),
            std::nullopt, planOf(m, 250000 * n)};
}

// A daily credit long past its maturity without adjustments: `cuotas` installments, the last one
// `overdueDays` before today, every third installment paid on its day and nothing paid since.
StoredCredit longOverdue(int cuotas, int overdueDays) {
    const MaturityTerms m = daily(cuotas, overdueDays);
    std::vector<Installment> plan = planOf(m, 3000000);
    std::vector<Payment> paid;
    for (std::size_t k = 2; k < plan.size(); k += 3) {
        paid.push_back({"p" + std::to_string(100000 + k), plan[k].valor, plan[k].fecha, false});
    }
    return {{}, std::nullopt, m, std::move(paid), std::nullopt, std::move(plan)};
}

StoredCredit longOverdueShort(int n) {
    return longOverdue(15 * n, 100 * n);
}

StoredCredit longOverdueLong(int n) {
    return longOverdue(60 * n, 150 * n);
}

// Weekly declining plan with holidays skipped, adjusted, matured.
StoredCredit weeklyAdjustedMatured(int n) {
    const std::string start = addDays(kToday, -(std::int64_t{12} * n * 7 + 30 * n));
    const MaturityTerms m{"declining", 300, 12 * n, "weekly", start, {1, 3, 5}, true, 100};
    StoredCredit c{{},           std::nullopt,         m, payments(addDays(start, 3), 10 * n, 9, 40000),
                   std::nullopt, planOf(m, 400000 * n)};
    c.adjustments = adjustmentsOver(start, 2 * n, 30);
    return c;
}

CreditStatus statusOfStored(const StoredCredit& c) {
    return statusOf(c.adjustments, kToday, c.freeze, c.maturity, c.payments, c.quieto, c.installments);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

volatile std::int64_t gSink = 0;

// Nanoseconds per status, over `calls` calls. Each status is kept until the next one is computed,
// as a list keeps what it shows: dropping each one at once would time the allocator handing the
// same large block back to the system and taking it again on every call.
double timePerCall(const StoredCredit& c, int calls) {
    CreditStatus kept;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
        kept = statusOfStored(c);
        gSink = gSink + kept.balance;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

} // namespace

int main() {
    struct ShapeRun {
        const char* name;
        StoredCredit small;
        StoredCredit large;
        std::vector<double> smallTimes;
        std::vector<double> largeTimes;
    };
    std::vector<ShapeRun> shapes;
    auto add = [&](const char* name, StoredCredit (*make)(int)) {
        shapes.push_back({name, make(1), make(10), {}, {}});
    };
    add("plano diario", plain);
    add("quieto", quieto);
    add("con ajustes", adjusted);
    add("congelado", frozen);
    add("vencido", matured);
    add("semanal, ajustes, vencido", weeklyAdjustedMatured);
    add("vencido 100 días, 15 cuotas", longOverdueShort);
    add("vencido 150 días, 60 cuotas", longOverdueLong);

    constexpr int kSmallCalls = 2000;
    constexpr int kLargeCalls = 200;
    constexpr int kRounds = 15;
    for (ShapeRun& s : shapes) {
        timePerCall(s.small, kSmallCalls); // warm-up, discarded
        timePerCall(s.large, kLargeCalls);
    }
    for (int r = 0; r < kRounds; ++r) {
        for (ShapeRun& s : shapes) {
            if (r % 2 == 0) {
                s.smallTimes.push_back(timePerCall(s.small, kSmallCalls));
                s.largeTimes.push_back(timePerCall(s.large, kLargeCalls));
            } else {
                s.largeTimes.push_back(timePerCall(s.large, kLargeCalls));
                s.smallTimes.push_back(timePerCall(s.small, kSmallCalls));
            }
        }
    }

    double worst = 0;
    const char* worstName = "";
    for (ShapeRun& s : shapes) {
        const CreditStatus small = statusOfStored(s.small);
        const CreditStatus large = statusOfStored(s.large);
        const double ratio = median(s.largeTimes) / median(s.smallTimes);
        std::printf("%-26s %8.2f us -> %9.2f us (cuotas %zu -> %zu), razón %.2f\n", s.name,
                    median(s.smallTimes) / 1000, median(s.largeTimes) / 1000, small.installments.size(),
                    large.installments.size(), ratio);
        if (ratio > worst) {
            worst = ratio;
            worstName = s.name;
        }
    }
    std::printf(
        "bench_status: 10 veces el trabajo toma a lo sumo %.2f veces el tiempo (%s) (meta <= 11 en cada "
        "forma)\n",
        worst, worstName);
    return 0;
}
