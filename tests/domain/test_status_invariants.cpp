// Invariants of statusOf over generated credits of every kind, interest after maturity included.
#include "domain/congelado.h"
#include "engine_fixtures.h"
#include "status_reference.h"

#include <gtest/gtest.h>

#include <random>

namespace tamarel::test {
namespace {

struct Generated {
    std::vector<Adjustment> adjustments;
    std::string today;
    std::optional<std::string> freeze;
    std::optional<MaturityTerms> maturity;
    std::vector<Payment> payments;
    std::optional<QuietoTerms> quieto;
    std::optional<std::vector<Installment>> installments;
    std::string start;
};

class Generator {
public:
    explicit Generator(unsigned seed) : _rng(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }

    Generated next() {
        Generated g;
        // Start dates fall within 500 days after 2024-01-01, so generated credits cross a year
        // boundary and vary in weekday.
        g.start = addDays("2024-01-01", pick(0, 500));
        // Capital is a multiple of 10000 between 10000 and 1000000.
        const std::int64_t capital = pick(1, 100) * 10000;
        // One draw in four (a 0 out of 0..3) makes a quieto credit, which has no stored plan; the
        // rest get maturity terms and a built schedule.
        if (pick(0, 3) == 0) {
            g.quieto = QuietoTerms{capital, pick(0, 2000), g.start, pick(0, 1) ? 1 : 100};
        } else {
            const char* frequencies[] = {"daily", "weekly", "biweekly", "monthly"};
            // The terms are positional: metodo, tasaBps from 0 to 3000, 1 to 24 cuotas, a
            // frecuencia, fechaInicio, diasCobro filled below, saltaFestivos, and unidadRedondeo
            // of 1 or 100.
            MaturityTerms m{pick(0, 1) ? "flat" : "declining",
                            pick(0, 3000),
                            pick(1, 24),
                            frequencies[pick(0, 3)],
                            g.start,
                            {},
                            pick(0, 1) == 1,
                            pick(0, 1) ? 1 : 100};
            // Each ISO weekday 1..7 is kept with odds of two in three, giving day sets of any
            // shape.
            for (int d = 1; d <= 7; ++d) {
                if (pick(0, 2) > 0) {
                    m.diasCobro.push_back(d);
                }
            }
            // A credit whose draws left no day still gets one, so every generated plan has a
            // collection day.
            if (m.diasCobro.empty()) {
                m.diasCobro.push_back(pick(1, 7));
            }
            // The schedule is stored even when the maturity terms are dropped below, so some
            // credits carry a plan but no maturity terms.
            try {
                g.installments = buildSchedule({capital, m.metodo, m.tasaBps, m.cuotas, m.frecuencia, g.start,
                                                m.diasCobro, m.saltaFestivos, m.unidadRedondeo})
                                     .installments;
            } catch (const ScheduleError&) {
                // A refused schedule still sets the optional, with an empty plan, rather than
                // leaving it unset.
                g.installments = std::vector<Installment>{};
            }
            // Three scheduled credits in four keep their maturity terms, which lets statusOf add
            // interest after maturity.
            if (pick(0, 3) > 0) {
                g.maturity = m;
            }
        }
        // There are up to 10 payments, with ids drawn from 51 values so repeats happen. Amounts
        // are multiples of 5000 up to 200000, dates fall up to 700 days after start, and one
        // payment in ten is annulled.
        const int payments = pick(0, 10);
        for (int k = 0; k < payments; ++k) {
            g.payments.push_back(pago("p" + std::to_string(pick(0, 50)), pick(1, 40) * 5000,
                                      addDays(g.start, pick(0, 700)), pick(0, 9) == 0));
        }
        // Today may fall before some payments, and countedSum must then leave those payments out.
        g.today = addDays(g.start, pick(0, 800));
        // One credit in four is frozen, on a day that may come before or after today and before or
        // after its payments.
        if (pick(0, 3) == 0) {
            g.freeze = addDays(g.start, pick(0, 800));
        }
        // One credit in three gets 1 to 3 adjustments. Deltas are multiples of 5000 from -100000
        // to 100000, zero included, so some rounds end in an ArgumentError.
        const int adjustments = pick(0, 2) == 0 ? pick(1, 3) : 0;
        for (int k = 0; k < adjustments; ++k) {
            static const char* const kTipos[] = {"total", "capital", "interes"};
            // Only quieto credits draw the capital or interes kinds; scheduled credits always
            // adjust the total.
            const char* tipo = g.quieto ? kTipos[pick(0, 2)] : "total";
            g.adjustments.push_back(
                ajuste(addDays(g.start, pick(0, 700)), pick(-20, 20) * 5000, pick(0, 3), tipo));
        }
        return g;
    }

private:
    std::mt19937 _rng;
};

// Evaluates the generated credit as of any day, so the same credit can be compared at today and at
// its freeze date.
CreditStatus run(const Generated& g, const std::string& today) {
    return statusOf(g.adjustments, today, g.freeze, g.maturity, g.payments, g.quieto, g.installments);
}

// Rebuilds the expected total paid without statusOf: every non-annulled payment dated on or before
// today. For example, payments of 5000 on start and 10000 after today give 5000.
std::int64_t countedSum(const Generated& g) {
    std::int64_t sum = 0;
    for (const Payment& p : g.payments) {
        if (!p.anulado && dayNumber(p.fecha) <= dayNumber(g.today)) {
            sum += p.monto;
        }
    }
    return sum;
}

TEST(StatusOfInvariants, HoldOnGeneratedCredits) {
    // A fixed seed keeps the 3000 rounds reproducible; the trace names the round and day of any
    // failure.
    Generator gen(150301);
    int computed = 0;
    int frozen = 0;
    int quieto = 0;
    for (int round = 0; round < 3000; ++round) {
        const Generated g = gen.next();
        CreditStatus s;
        try {
            // Rounds refused with an ArgumentError are skipped and not counted in computed.
            s = run(g, g.today);
        } catch (const ArgumentError&) {
            continue; // an adjustment refused for these figures
        }
        ++computed;
        SCOPED_TRACE(testing::Message() << "round " << round << " today " << g.today);
        // Every counted peso goes to exactly one of interest, capital or surplus.
        EXPECT_EQ(s.totalPaid, s.interestCollected + s.capitalCollected + s.surplus);
        EXPECT_EQ(s.totalPaid, countedSum(g));
        // Absent optionals count as 0, so the non-negativity check covers all of them.
        for (std::int64_t v :
             {s.totalPaid, s.interestCollected, s.capitalCollected, s.balance, s.overdueAmount,
              s.overdueInstallments, s.daysInArrears, s.surplus, s.capitalPending.value_or(0),
              s.nextInterest.value_or(0), s.frozenDebt.value_or(0)}) {
            EXPECT_GE(v, 0);
        }
        // Accumulates the pending amount of every row, which the balance checks below compare
        // against.
        std::int64_t open = 0;
        for (const InstallmentStatus& row : s.installments) {
            EXPECT_EQ(row.pending, row.installment.valor - row.paid);
            EXPECT_EQ(row.paid, row.interestPaid + row.capitalPaid);
            EXPECT_GE(row.pending, 0);
            // A row is in the paid state exactly when nothing is pending on it, in both
            // directions.
            EXPECT_EQ(row.state == InstallmentState::paid, row.pending == 0);
            open += row.pending;
        }
        EXPECT_LE(s.overdueAmount, s.balance);
        if (s.next) {
            EXPECT_GE(dayNumber(s.next->installment.fecha), dayNumber(g.today));
        }
        // A frozen status lists no installments. When no adjustment falls on or after the freeze
        // date, the debt at freeze must equal the balance computed as of the freeze day. The
        // balance then drops only by interest and capital collected since that day, and surplus
        // never lowers it.
        if (s.frozenSince) {
            ++frozen;
            EXPECT_TRUE(s.installments.empty());
            const bool adjustedAfter =
                std::any_of(g.adjustments.begin(), g.adjustments.end(),
                            [&](const Adjustment& a) { return dayNumber(a.fecha) >= dayNumber(*g.freeze); });
            if (!adjustedAfter) {
                const CreditStatus atFreeze = run(g, *g.freeze);
                EXPECT_EQ(atFreeze.balance, *s.frozenDebt);
                EXPECT_EQ(s.balance,
                          *s.frozenDebt - (s.interestCollected + s.capitalCollected -
                                           atFreeze.interestCollected - atFreeze.capitalCollected));
            }
        } else if (s.capitalPending) {
            ++quieto;
            EXPECT_EQ(s.balance, open + *s.capitalPending);
        } else {
            EXPECT_EQ(s.balance, open);
            if (g.maturity && g.adjustments.empty()) {
                // The stored plan comes first, unchanged; what maturity adds is interest only and
                // falls on or before today.
                ASSERT_GE(s.installments.size(), g.installments->size());
                for (std::size_t k = 0; k < s.installments.size(); ++k) {
                    const Installment& i = s.installments[k].installment;
                    if (k < g.installments->size()) {
                        EXPECT_EQ(i, (*g.installments)[k]);
                    } else {
                        EXPECT_EQ(i.capital, 0);
                        EXPECT_EQ(i.valor, i.interes);
                        EXPECT_LE(dayNumber(i.fecha), dayNumber(g.today));
                    }
                }
            }
        }
    }
    // These floors make sure the generator exercises each branch, not just the first one.
    EXPECT_GT(computed, 2000);
    EXPECT_GT(frozen, 200);
    EXPECT_GT(quieto, 200);
}

// The outcome of `f`: its plan, or the message of its refusal.
template <typename F> std::pair<std::vector<Installment>, std::string> outcome(F&& f) {
    // On refusal the plan is empty and the message is kept, so comparing pairs checks plans and
    // refusal texts alike.
    try {
        return {f(), ""};
    } catch (const ArgumentError& e) {
        return {{}, e.what()};
    }
}

TEST(ApplyAdjustments, AgreesWithOneWholeStatusPerAdjustment) {
    // Plans with odd stored rows (zero values) and many adjustments on few days: spreads, cuts,
    // shares of 0, payments beyond the debt that reach a later appended installment, refusals.
    std::mt19937 rng(20250310);
    // This has the same closed range as Generator::pick, but draws from its own seed.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int applied = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string start = addDays("2025-01-01", pick(0, 60));
        // A quarter of the credits in single pesos, where shares of 0 and 1 happen.
        const bool pesos = pick(0, 3) == 0;
        // In pesos mode every amount is 1 to 3 whatever the bounds; otherwise it is pick(lo, hi)
        // times the unit.
        auto amount = [&](int lo, int hi, int unit) {
            return std::int64_t{pesos ? pick(1, 3) : pick(lo, hi) * unit};
        };
        std::vector<Installment> plan;
        // Up to 12 rows, possibly none. Capital is 0 one time in five and interest 0 one time in
        // three. Due dates are k times 1..3 days from start, so they can repeat or fall out of
        // order: row 1 at start+3 and row 2 at start+2.
        const int rows = pick(0, 12);
        for (int k = 1; k <= rows; ++k) {
            const std::int64_t capital = pick(0, 4) == 0 ? 0 : amount(1, 40, 500);
            const std::int64_t interes = pick(0, 2) == 0 ? 0 : amount(1, 10, 100);
            plan.push_back(cuota(k, addDays(start, k * pick(1, 3)), capital, interes));
        }
        std::vector<Payment> payments;
        for (int k = pick(0, 8); k > 0; --k) {
            // One payment in seven is 80000 to 800000, or 4 to 12 in pesos mode, large enough to
            // pass the debt.
            payments.push_back(pago("p" + std::to_string(pick(0, 20)),
                                    pick(0, 6) == 0 ? amount(20, 200, 1000) * 4 : amount(1, 40, 250),
                                    addDays(start, pick(0, 40)), pick(0, 8) == 0));
        }
        std::vector<Adjustment> adjustments;
        for (int k = pick(1, 8); k > 0; --k) {
            // Kind 0 is a large cut of three times up to 200000, kind 1 a positive 1 to 3, kind 2
            // a small cut, and kinds 3 to 5 an increase. Adjustment ids a0..a9 repeat across a
            // credit.
            const int kind = pick(0, 5);
            const std::int64_t delta = kind == 0   ? -amount(1, 200, 1000) * 3
                                       : kind == 1 ? pick(1, 3)
                                       : kind == 2 ? -amount(1, 40, 100)
                                                   : amount(1, 60, 250);
            adjustments.push_back(ajuste(addDays(start, pick(0, 45)), delta, pick(0, 2), "total",
                                         "a" + std::to_string(pick(0, 9))));
        }
        const std::string today = addDays(start, pick(0, 50));
        SCOPED_TRACE(testing::Message() << "round " << round);
        const auto expected =
            outcome([&] { return referenceApplyAdjustments(plan, payments, adjustments, today); });
        const auto actual = outcome([&] { return applyAdjustments(plan, payments, adjustments, today); });
        // The first disagreement stops the test, and the round in the trace replays it.
        ASSERT_EQ(actual, expected);
        (expected.second.empty() ? applied : refused) += 1;
    }
    // Both outcomes must be common among the 20000 rounds, so neither path passes untested.
    EXPECT_GT(applied, 10000);
    EXPECT_GT(refused, 1000);
}

} // namespace
} // namespace tamarel::test
