#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <qcorotask.h>
#include <set>
#include <vector>

// The "Análisis financiero" report: one metrics reply laid out on US Letter pages, built on the
// device. Amounts are whole pesos, whatever the screens' thousands setting.
namespace tamarel::informe {

using Json = nlohmann::ordered_json;

// The document theme: the two Roboto faces, registered for one report.
struct TemaPdf {
    QString base;
    QString negrita;
    std::vector<int> ids; // application font ids, removed once the report is done
};
// Loads both font assets anew; an unreadable asset raises ArgumentError.
QCoro::Task<TemaPdf> temaPdf();

// "-$ 1.500" for a negative amount, `pesosCompletos` otherwise.
QString p(std::int64_t monto);
// Basis points with one decimal, rounded on integers (halves away from zero): 1234 → "12,3 %".
QString pct(std::int64_t bps);
// a as a share of b: "-" when b is 0, else pct of a × 10000 / b rounded half away from zero. The
// quotient is computed in 128 bits, so no pair of 64-bit amounts overflows.
QString ratio(std::int64_t a, std::int64_t b);

struct Mes {
    QString clave; // "2025-03"
    std::int64_t recaudo = 0;
    std::int64_t esperado = 0;
    bool operator==(const Mes&) const = default;
};
// `diario` grouped by the first 7 characters of `fecha`, in order of first appearance.
std::vector<Mes> porMes(const Json& diario);
// The conclusions' sentences, in order.
QStringList conclusiones(const Json& metricas);

// The finished PDF. Errors of the reply (missing key, wrong type) and of the fonts propagate.
QCoro::Task<QByteArray> informeFinancieroPdf(QDateTime generado, Json metricas, QString negocio);
// The same, without the event loop (benchmarks and the gallery).
QByteArray construirInforme(const QDateTime& generado, const Json& metricas, const QString& negocio,
                            const TemaPdf& tema);
void liberarTema(const TemaPdf& tema);

} // namespace tamarel::informe
