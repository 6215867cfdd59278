/*
 * Turns the lending form into credit terms and a preview, and stores and restores the form's
 * conditions as JSON text. terminosDe checks the form and builds CreditTerms, returning nothing
 * for incomplete input. vistaPrevia passes those terms to the credit engine, through buildSchedule
 * or quietoInterest, and turns any refusal into a message for the screen. condicionesDe writes the
 * form's conditions, leaving out amount and date. aplicarCondiciones reads them back one field at
 * a time, so a missing or invalid stored field leaves the form's current value in place.
 */
#include "ui/cobrador/prestar_terminos.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "domain/quieto.h"
#include "ui/kit/format.h"

namespace tamarel {

namespace {

using Json = nlohmann::ordered_json;

// Far above any rate the engine accepts, and far below where a double stops holding whole numbers:
// a larger figure is a slip of the keyboard, not a rate.
constexpr std::int64_t kBpsMaximo = 1'000'000'000'000;
// Ten integer digits times 100, plus two decimals, stays near kBpsMaximo and well inside int64, so
// the exact path cannot overflow.
constexpr int kDigitosEnterosMaximos = 10;

// The only values a stored method, frequency or rounding unit may take; any other stored value is
// ignored.
const std::vector<QString> kMetodos{QStringLiteral("flat"), QStringLiteral("declining")};
const std::vector<QString> kFrecuencias{QStringLiteral("daily"), QStringLiteral("weekly"),
                                        QStringLiteral("biweekly"), QStringLiteral("monthly")};
const std::vector<std::int64_t> kRedondeos{1, 100, 500, 1000};

bool entre(const std::vector<QString>& permitidos, const QString& valor) {
    return std::find(permitidos.begin(), permitidos.end(), valor) != permitidos.end();
}

// A stored field's text: a string as it is, a number in its JSON form; nothing for other types.
std::optional<QString> comoTexto(const Json& valor) {
    if (valor.is_string())
        return QString::fromStdString(valor.get<std::string>());
    if (valor.is_number())
        return QString::fromStdString(valor.dump());
    return std::nullopt;
}

// Any element that is not an integer from 1 to 7, or that repeats, rejects the whole array. An
// empty array is accepted here, and terminosDe refuses it later.
std::optional<std::vector<int>> diasValidos(const Json& valor) {
    if (!valor.is_array())
        return std::nullopt;
    std::vector<int> dias;
    for (const Json& d : valor) {
        if (!d.is_number_integer())
            return std::nullopt;
        const std::int64_t n = d.get<std::int64_t>();
        if (n < 1 || n > 7 || std::find(dias.begin(), dias.end(), static_cast<int>(n)) != dias.end())
            return std::nullopt;
        dias.push_back(static_cast<int>(n));
    }
    return dias;
}

} // namespace

// Percent text to basis points. Trace: "0,285" becomes "0.285", entero "0", decimales "285000";
// the first two digits give 28, and the third digit '5' rounds it up to 29. "12" gives 1200.
std::optional<std::int64_t> tasaBps(const QString& texto) {
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // A plain decimal is rounded on its digits, so that 0,285 gives 29 and not what the nearest
    // double would give.
    static const QRegularExpression plano(QStringLiteral("^\\+?([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = plano.match(t);
    if (m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
        QString entero = m.captured(1);
        // Leading zeros are dropped so that they don't count against the digit limit.
        while (entero.size() > 1 && entero.startsWith(QLatin1Char('0')))
            entero.remove(0, 1);
        if (entero.size() > kDigitosEnterosMaximos)
            return std::nullopt;
        const QString decimales = m.captured(2) + QStringLiteral("000");
        std::int64_t bps = entero.toLongLong() * 100 + decimales.left(2).toLongLong();
        if (decimales.at(2) >= QLatin1Char('5'))
            ++bps;
        return bps;
    }
    // Forms the regex rejects, such as "1e2", are parsed as a double, rounded to whole basis
    // points and capped before the cast.
    bool ok = false;
    const double x = t.toDouble(&ok);
    if (!ok || !std::isfinite(x) || x < 0)
        return std::nullopt;
    const double bps = std::round(x * 100);
    if (!(bps <= static_cast<double>(kBpsMaximo)))
        return std::nullopt;
    return static_cast<std::int64_t>(bps);
}

// The monthly rate for quieto is capped at 100000 bps. Every other path needs a positive amount, a
// positive count of installments, a rate and at least one collection day.
std::optional<CreditTerms> terminosDe(const FormaPrestamo& f) {
    const std::int64_t capital = parsePesos(f.monto);
    const std::optional<std::int64_t> tasa = tasaBps(f.quieto ? f.tasaQuieto : f.tasa);
    CreditTerms t;
    t.capital = capital;
    t.fechaInicio = f.fecha.toStdString();
    t.unidadRedondeo = f.redondeo;
    // Quieto is forced to one monthly installment, with every weekday allowed and holidays not
    // skipped, whatever the other fields hold.
    if (f.quieto) {
        if (capital <= 0 || !tasa || *tasa > 100000)
            return std::nullopt;
        t.metodo = "quieto";
        t.tasaBps = *tasa;
        t.cuotas = 1;
        t.frecuencia = "monthly";
        t.diasCobro = {1, 2, 3, 4, 5, 6, 7};
        t.saltaFestivos = false;
        return t;
    }
    bool ok = false;
    // Unparsable installment text becomes 0, which the check below refuses.
    int n = f.cuotas.trimmed().toInt(&ok);
    if (!ok)
        n = 0;
    if (capital <= 0 || n <= 0 || !tasa || f.dias.empty())
        return std::nullopt;
    t.metodo = f.metodo.toStdString();
    t.tasaBps = *tasa;
    t.cuotas = n;
    t.frecuencia = f.frecuencia.toStdString();
    t.diasCobro = f.dias;
    // The terms get a copy of the days sorted ascending, so the order in which days were picked
    // does not change the terms.
    std::sort(t.diasCobro.begin(), t.diasCobro.end());
    t.saltaFestivos = f.festivos;
    return t;
}

// A quieto preview has an empty schedule plus the interest figure. Any other preview has the plan
// and no interest. The message is empty only on success.
VistaPrevia vistaPrevia(const FormaPrestamo& f) {
    const std::optional<CreditTerms> t = terminosDe(f);
    if (!t)
        return {std::nullopt, std::nullopt,
                f.quieto ? QStringLiteral("Complete el monto y el interés mensual.")
                         : QStringLiteral("Complete monto, tasa, cuotas y días de cobro.")};
    try {
        if (f.quieto)
            return {kEmptySchedule, quietoInterest(t->capital, t->tasaBps, t->unidadRedondeo), QString()};
        Schedule plan = buildSchedule(*t);
        // The preview shows the total: a plan whose total does not fit is refused here.
        plan.totalAmount();
        return {std::move(plan), std::nullopt, QString()};
    } catch (const std::exception& e) {
        // The engine's refusal (ScheduleError) or an amount whose figures do not fit.
        return {std::nullopt, std::nullopt, QString::fromUtf8(e.what())};
    }
}

// ordered_json keeps the keys in the order written here. Texts are trimmed before they are stored.
std::string condicionesDe(const FormaPrestamo& f) {
    Json j = Json::object();
    j["tasa"] = f.tasa.trimmed().toStdString();
    j["cuotas"] = f.cuotas.trimmed().toStdString();
    j["metodo"] = f.metodo.toStdString();
    j["frecuencia"] = f.frecuencia.toStdString();
    j["dias"] = f.dias;
    j["festivos"] = f.festivos;
    j["redondeo"] = f.redondeo;
    j["quieto"] = f.quieto;
    j["tasaQuieto"] = f.tasaQuieto.trimmed().toStdString();
    return j.dump();
}

void aplicarCondiciones(FormaPrestamo& f, const std::string& texto) {
    // Parsing without exceptions yields a discarded value on bad text, which fails is_object, so
    // malformed text leaves the form untouched.
    const Json j = Json::parse(texto, nullptr, false);
    if (!j.is_object())
        return;
    auto campo = [&j](const char* clave) -> const Json* {
        auto it = j.find(clave);
        return it == j.end() ? nullptr : &*it;
    };
    if (const Json* v = campo("tasa"))
        if (auto t = comoTexto(*v))
            f.tasa = *t;
    if (const Json* v = campo("cuotas"))
        if (auto t = comoTexto(*v))
            f.cuotas = *t;
    if (const Json* v = campo("metodo"); v && v->is_string()) {
        const QString m = QString::fromStdString(v->get<std::string>());
        if (entre(kMetodos, m))
            f.metodo = m;
    }
    if (const Json* v = campo("frecuencia"); v && v->is_string()) {
        const QString fr = QString::fromStdString(v->get<std::string>());
        if (entre(kFrecuencias, fr))
            f.frecuencia = fr;
    }
    if (const Json* v = campo("dias"))
        if (auto dias = diasValidos(*v))
            f.dias = *dias;
    if (const Json* v = campo("festivos"); v && v->is_boolean())
        f.festivos = v->get<bool>();
    if (const Json* v = campo("redondeo"); v && v->is_number_integer()) {
        const std::int64_t r = v->get<std::int64_t>();
        if (std::find(kRedondeos.begin(), kRedondeos.end(), r) != kRedondeos.end())
            f.redondeo = r;
    }
    // A present but non-boolean "quieto" turns quieto off instead of keeping the form's value.
    if (const Json* v = campo("quieto"))
        f.quieto = v->is_boolean() && v->get<bool>();
    if (const Json* v = campo("tasaQuieto"); v && !v->is_null())
        if (auto t = comoTexto(*v))
            f.tasaQuieto = *t;
}

} // namespace tamarel
