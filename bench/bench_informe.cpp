// The financial report's cost against its table rows: 20, 2,000 and 20,000 route rows, warmed up,
// in interleaved rounds, median of each. Goal: 10× the rows in at most 12× the time.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "support/metricas_ejemplo.h"
#include "ui/kit/theme.h"
#include "ui/owner/informe_pdf.h"

using namespace tamarel;

namespace {

double medirMs(const informe::Json& m, const informe::TemaPdf& tema) {
    const QDateTime generado(QDate(2026, 3, 10), QTime(9, 5));
    const auto inicio = std::chrono::steady_clock::now();
    const QByteArray pdf =
        informe::construirInforme(generado, m, QStringLiteral("Inversiones La Esperanza"), tema);
    const auto fin = std::chrono::steady_clock::now();
    if (pdf.isEmpty())
        std::abort();
    return std::chrono::duration<double, std::milli>(fin - inicio).count();
}

informe::TemaPdf cargarTema() {
    std::optional<informe::TemaPdf> tema;
    auto tarea = [&]() -> QCoro::Task<> { tema = co_await informe::temaPdf(); };
    auto t = tarea();
    if (!tema)
        std::abort(); // temaPdf never suspends
    return *tema;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const informe::TemaPdf tema = cargarTema();
    const std::vector<int> tamanos = {20, 2000, 20000};
    std::map<int, informe::Json> datos;
    for (int n : tamanos)
        datos[n] = test::metricasEjemplo(n);
    for (int n : tamanos)
        medirMs(datos[n], tema);
    std::map<int, std::vector<double>> tiempos;
    // Enough rounds for a median that a noisy machine does not move, the order reversed every other
    // round so that no size always runs after the same one.
    constexpr int kRondas = 11;
    for (int r = 0; r < kRondas; ++r)
        for (std::size_t i = 0; i < tamanos.size(); ++i) {
            const int n = r % 2 ? tamanos[tamanos.size() - 1 - i] : tamanos[i];
            tiempos[n].push_back(medirMs(datos[n], tema));
        }
    std::map<int, double> mediana;
    for (int n : tamanos) {
        auto& t = tiempos[n];
        std::sort(t.begin(), t.end());
        mediana[n] = t[t.size() / 2];
        std::printf("%6d rows: %9.2f ms (median of %d)\n", n, mediana[n], kRondas);
    }
    std::printf("2000 vs 20 rows: %.2f× the time for 100× the rows\n", mediana[2000] / mediana[20]);
    const double ratio = mediana[20000] / mediana[2000];
    std::printf("20000 vs 2000 rows: %.2f× the time for 10× the rows (goal ≤ 12×): %s\n", ratio,
                ratio <= 12.0 ? "met" : "NOT met");
    informe::liberarTema(tema);
    return 0;
}
