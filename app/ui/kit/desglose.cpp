/*
 * Builds the cash breakdown of a collector's day and the dialog that closes it. Movements from
 * server JSON become MovimientoDesglose. movimientosQueSeCancelan finds pairs with exactly
 * opposite amounts, and desgloseCaja sums the remaining movements per type in kTipos order,
 * throwing when a sum overflows. DesgloseCaja lays those rows out as painted text in a grid.
 * cierreCajaDialog shows the rows beside a field for the counted cash, compares the count with the
 * app's balance on every keystroke and returns the count on confirm.
 */
#include "ui/kit/desglose.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "montos_servidor.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/resultado_cuenta.h"
#include "ui/kit/texto_pintado.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

struct TipoMovimiento {
    const char* tipo;
    const char* etiqueta;
};

// The breakdown's fixed order; any other "tipo" counts with "ajuste", the last one.
constexpr std::array<TipoMovimiento, 7> kTipos = {{
    {"base", "Base recibida"},
    {"cobro", "Cobros en efectivo"},
    {"desembolso", "Préstamos entregados"},
    {"gasto", "Gastos"},
    {"entrega", "Entregado al dueño"},
    {"anulacion", "Anulaciones"},
    {"ajuste", "Ajustes y correcciones"},
}};

// Opposite amounts such as 5000 and -5000 cancel, and so do two zeros; INT64_MIN is excluded
// because its negation does not fit 64 bits.
bool seCancelan(std::int64_t a, std::int64_t b) {
    return a != INT64_MIN && b == -a;
}

// Throws instead of wrapping, so an overflowing sum reaches desgloseCaja's caller as an
// overflow_error.
std::int64_t sumar(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("desglose de caja fuera de rango");
    return r;
}

// The count minus the balance, or none when it does not fit 64 bits: never a figure cut to the range.
std::optional<std::int64_t> diferencia(std::int64_t contado, std::int64_t saldo) {
    std::int64_t d = 0;
    // Counted 10000 against a balance of 12000 gives -2000; a count of 0 against INT64_MIN
    // overflows and gives none.
    if (__builtin_sub_overflow(contado, saldo, &d))
        return std::nullopt;
    return d;
}

} // namespace

std::vector<MovimientoDesglose> movimientosParaDesglose(const nlohmann::ordered_json& movimientos) {
    std::vector<MovimientoDesglose> out;
    if (movimientos.is_null())
        return out;
    out.reserve(movimientos.size());
    for (const auto& m : movimientos) {
        MovimientoDesglose d;
        // A non-object element has neither key, so it becomes an unreadable placeholder.
        const auto tipo = m.is_object() ? m.find("tipo") : m.end();
        const auto monto = m.is_object() ? m.find("monto") : m.end();
        // A monto that montoExacto cannot read leaves exacto empty, which also marks the entry
        // unreadable.
        const auto exacto = monto != m.end() ? montoExacto(*monto) : std::nullopt;
        if (tipo == m.end() || !tipo->is_string() || !exacto) {
            // Kept in its place, so that positions still name the day's movements.
            d.legible = false;
            out.push_back(std::move(d));
            continue;
        }
        // The id and the reference are optional; a missing id stays an empty string.
        if (const auto id = m.find("id"); id != m.end() && id->is_string())
            d.id = id->get<std::string>();
        d.tipo = tipo->get<std::string>();
        d.monto = *exacto;
        if (const auto ref = m.find("referencia_id"); ref != m.end() && ref->is_string())
            d.referenciaId = ref->get<std::string>();
        out.push_back(std::move(d));
    }
    return out;
}

std::set<std::size_t> movimientosQueSeCancelan(const std::vector<MovimientoDesglose>& movs) {
    // By id the last movement with it, as a later record of one id stands for it; by reference
    // every movement that names it, in the day's order. A day of thousands is read in one pass.
    // Only an adjustment or a voiding that names another movement can pair; most days have none,
    // and then nothing is indexed.
    bool hayAjuste = false;
    bool hayAnulacion = false;
    // First pass: only movements that carry a reference decide which indexes are needed.
    for (const MovimientoDesglose& m : movs)
        if (m.referenciaId) {
            hayAjuste = hayAjuste || m.tipo == "ajuste";
            hayAnulacion = hayAnulacion || m.tipo == "anulacion";
        }
    if (!hayAjuste && !hayAnulacion)
        return {};
    // The keys view strings inside movs, so both maps are valid only for as long as movs is
    // unchanged, which holds within this call.
    std::unordered_map<std::string_view, std::size_t> porId;
    std::unordered_map<std::string_view, std::vector<std::size_t>> porReferencia;
    if (hayAjuste)
        porId.reserve(movs.size());
    for (std::size_t i = 0; i < movs.size(); ++i) {
        if (hayAjuste)
            porId[movs[i].id] = i;
        if (hayAnulacion && movs[i].referenciaId)
            porReferencia[*movs[i].referenciaId].push_back(i);
    }
    std::vector<char> fuera(movs.size(), 0);
    for (std::size_t i = 0; i < movs.size(); ++i) {
        // A movement that is already paired is skipped, so each movement belongs to at most one
        // pair.
        if (fuera[i])
            continue;
        const MovimientoDesglose& m = movs[i];
        // Unreadable movements never get a reference, so only readable ones start a pair.
        if (!m.referenciaId)
            continue;
        std::optional<std::size_t> pareja;
        // An adjustment pairs with the movement whose id it names, whatever that movement's type.
        if (m.tipo == "ajuste") {
            if (auto it = porId.find(*m.referenciaId); it != porId.end())
                pareja = it->second;
        } else if (m.tipo == "anulacion") {
            // A voiding pairs with the first other unpaired movement that names the same
            // reference; for example, a cobro and an anulacion that both name r, with amounts 5000
            // and -5000, leave the breakdown together.
            for (const std::size_t j : porReferencia[*m.referenciaId])
                if (j != i && !fuera[j]) {
                    pareja = j;
                    break;
                }
        }
        // Only the first candidate is tried: one with another amount leaves m unpaired.
        if (pareja && !fuera[*pareja] && movs[*pareja].legible && seCancelan(m.monto, movs[*pareja].monto)) {
            fuera[i] = 1;
            fuera[*pareja] = 1;
        }
    }
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < fuera.size(); ++i)
        if (fuera[i])
            out.insert(out.end(), i);
    return out;
}

std::vector<FilaDesglose> desgloseCaja(std::int64_t saldoInicial,
                                       const std::vector<MovimientoDesglose>& movs) {
    return desgloseCaja(saldoInicial, movs, movimientosQueSeCancelan(movs));
}

// fuera is sorted and i rises, so one iterator that moves forward is enough to skip the paired
// movements.
std::vector<FilaDesglose> desgloseCaja(std::int64_t saldoInicial, const std::vector<MovimientoDesglose>& movs,
                                       const std::set<std::size_t>& fuera) {
    std::array<std::int64_t, kTipos.size()> sumas{};
    auto siguiente = fuera.begin();
    for (std::size_t i = 0; i < movs.size(); ++i) {
        if (siguiente != fuera.end() && *siguiente == i) {
            ++siguiente;
            continue;
        }
        if (!movs[i].legible)
            continue;
        // The last type (ajuste) is the default, and it stays unless a tipo matches exactly.
        std::size_t k = kTipos.size() - 1;
        for (std::size_t t = 0; t < kTipos.size(); ++t)
            if (movs[i].tipo == kTipos[t].tipo)
                k = t;
        // May throw overflow_error; no partial breakdown is returned.
        sumas[k] = sumar(sumas[k], movs[i].monto);
    }
    // The starting row is always present, even at 0; a type appears only when its sum is nonzero,
    // so two adjustments of +3000 and -3000 add no row.
    std::vector<FilaDesglose> filas{{QStringLiteral("Empezó el día con"), saldoInicial}};
    for (std::size_t t = 0; t < kTipos.size(); ++t)
        if (sumas[t] != 0)
            filas.push_back({QString::fromUtf8(kTipos[t].etiqueta), sumas[t]});
    return filas;
}

// pasado selects the past tense. -5000 gives "Faltan " plus the absolute amount, and a positive d
// gives "Sobran " plus pesos(d).
QString resultadoCierre(std::int64_t d, bool pasado) {
    if (d == 0)
        return pasado ? QStringLiteral("Cuadró exacto") : QStringLiteral("Cuadra exacto");
    if (d < 0)
        return (pasado ? QStringLiteral("Faltaron ") : QStringLiteral("Faltan ")) + pesosAbsolutos(d);
    return (pasado ? QStringLiteral("Sobraron ") : QStringLiteral("Sobran ")) + pesos(d);
}

namespace {

// The thin rule above the total, one pixel high and as wide as the grid.
class Divisor : public QLayoutItem {
public:
    // The divisor is always one pixel high and stretches only across.
    QSize sizeHint() const override { return {0, 1}; }
    QSize minimumSize() const override { return {0, 1}; }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, 1}; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // Not empty, so the grid gives it a row even though it holds no widget.
    bool isEmpty() const override { return false; }
    // The geometry is kept so that paintEvent can fill exactly the rectangle the grid assigned.
    void setGeometry(const QRect& r) override { _caja = r; }
    QRect geometry() const override { return _caja; }

private:
    QRect _caja;
};

} // namespace

DesgloseCaja::DesgloseCaja(std::vector<FilaDesglose> filas, std::int64_t total, QString textoTotal,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("desgloseCaja"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Space::m);
    grid->setVerticalSpacing(Space::s);
    // The labels take three fifths of the width and the amounts two fifths.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    constexpr Qt::Alignment izquierda = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment derecha = Qt::AlignRight | Qt::AlignVCenter;
    QStringList dicho;
    int row = 0;
    for (std::size_t i = 0; i < filas.size(); ++i, ++row) {
        const FilaDesglose& f = filas[i];
        // The first row is the starting balance, shown plain; the others carry a sign and turn to
        // the error tone when negative.
        const QString monto = i == 0 ? pesos(f.monto) : pesosConSigno(f.monto);
        const Tone tono = i == 0 ? Tone::Normal : (f.monto < 0 ? Tone::Error : Tone::Primary);
        // TextoPintado items are layout items, not widgets; paintEvent draws them through
        // pintarTextos.
        grid->addItem(new TextoPintado(f.etiqueta, TextStyle::BodyMedium, Tone::Normal, izquierda, true), row,
                      0);
        grid->addItem(new TextoPintado(monto, TextStyle::LabelLarge, tono, derecha, false), row, 1);
        dicho << f.etiqueta + QStringLiteral(": ") + monto;
    }
    // The divisor spans both columns, between the last row and the total.
    grid->addItem(new Divisor, row++, 0, 1, 2);
    grid->addItem(new TextoPintado(textoTotal, TextStyle::Total, Tone::Normal, izquierda, false), row, 0);
    grid->addItem(new TextoPintado(pesos(total), TextStyle::Total, Tone::Normal, derecha, false), row, 1);
    dicho << textoTotal + QStringLiteral(": ") + pesos(total);
    // Painted text is not read aloud by itself: the rows are, with the total last.
    setAccessibleDescription(dicho.join(QLatin1Char('\n')));
}

// The constructor always installs the grid, so layout() is set here.
void DesgloseCaja::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarTextos(layout(), p);
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem* item = layout()->itemAt(i);
        if (dynamic_cast<const Divisor*>(item))
            p.fillRect(item->geometry(), Theme::color(&ColorRoles::outlineVariant));
    }
}

QCoro::Task<std::optional<std::int64_t>> cierreCajaDialog(QWidget* context, std::vector<FilaDesglose> filas,
                                                          std::int64_t saldoApp, QString boton,
                                                          QString titulo) {
    auto* d = new Dialog(titulo);
    d->setObjectName(QStringLiteral("cierreCaja"));
    d->setContentWidth(400);
    d->setScrollable(true);
    QVBoxLayout* c = d->content();
    c->addWidget(makeLabel(QStringLiteral("1. Lo que dice la app"), TextStyle::Strong));
    c->addWidget(new DesgloseCaja(std::move(filas), saldoApp, QStringLiteral("Debería tener")));
    // A negative app balance adds a note that explains the situation and asks for the real count,
    // 0 included.
    if (saldoApp < 0) {
        QLabel* nota = makeLabel(
            QStringLiteral("La caja quedó en negativo: salieron ") + pesosAbsolutos(saldoApp) +
                QStringLiteral(
                    " más de lo que entró. Con billetes eso no pasa: falta registrar de dónde salió esa "
                    "plata, casi siempre una base que se le dio al cobrador. Cuente lo que tiene en la "
                    "mano; si no tiene nada, escriba 0."),
            TextStyle::Note, Tone::Muted);
        nota->setObjectName(QStringLiteral("notaNegativo"));
        nota->setWordWrap(true);
        c->addWidget(nota);
    }
    c->addSpacing(Space::s);
    c->addWidget(makeLabel(QStringLiteral("2. Cuente el dinero en la mano"), TextStyle::Strong));
    auto* campo = new PesosField(QStringLiteral("Dinero contado"), true);
    c->addWidget(campo);

    const QString revise = QStringLiteral(". Revise antes de cerrar.");
    const QString demasiado = QStringLiteral("La diferencia es demasiado grande.");
    auto* caja = new ResultadoCuenta(
        {resultadoCierre(-kMuestraCuenta) + revise, resultadoCierre(kMuestraCuenta) + revise, demasiado});
    caja->setObjectName(QStringLiteral("comparacion"));
    caja->texto()->setObjectName(QStringLiteral("comparacionTexto"));
    c->addWidget(caja);

    d->addCancel();
    // A press while the field gives no amount does nothing and keeps the dialog open; otherwise
    // the count is accepted as a qlonglong.
    QPushButton* confirmar = d->addAction(boton, ButtonVariant::Filled, [d, campo] {
        if (const auto contado = campo->montoLeido())
            d->accept(QVariant::fromValue<qlonglong>(*contado));
    });
    confirmar->setObjectName(QStringLiteral("confirmarCierre"));
    // Confirm stays disabled until something is typed.
    confirmar->setEnabled(false);
    d->setInitialFocus(campo->edit());

    QObject::connect(campo, &TextField::textChanged, d, [=](const QString& t) {
        const bool hay = !t.trimmed().isEmpty();
        // A count the field refuses is named under the field alone.
        if (!hay || !campo->valido()) {
            // With text that the field refuses, confirm is enabled but the comparison stays
            // hidden.
            confirmar->setEnabled(hay);
            caja->ocultar();
            return;
        }
        // With a balance of 12000, typing 10000 gives -2000, which reads "Faltan" plus the amount
        // and the advice to check before closing.
        const std::int64_t contado = parsePesos(t);
        const std::optional<std::int64_t> dif = diferencia(contado, saldoApp);
        // A difference that cannot be told is no closing to confirm.
        confirmar->setEnabled(dif.has_value());
        // An empty optional never equals 0, so the first argument is true only for an exact match.
        caja->mostrar(dif == 0, !dif        ? demasiado
                                : *dif == 0 ? QStringLiteral("Cuadra exacto")
                                            : resultadoCierre(*dif) + revise);
    });

    // An empty result means the dialog was cancelled or dismissed.
    const auto r = co_await showModal(context, d);
    if (!r)
        co_return std::nullopt;
    // Turns the qlonglong stored by the confirm action back into the counted amount.
    co_return static_cast<std::int64_t>(r->toLongLong());
}

} // namespace tamarel
