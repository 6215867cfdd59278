/*
 * Builds the owner's financial report as a PDF from the server's metrics JSON.
 * `informeFinancieroPdf` registers the bundled fonts and calls `construirInforme`, then
 * unregisters the fonts whether building succeeded or threw. `construirInforme` reads the metrics
 * through helpers that throw RegistroInvalido on a missing or malformed field. It lays every
 * section out through `Maquetador`, which records drawing closures per page. It then paints the
 * pages with a header and a "Página i de n" footer into an in-memory QPdfWriter. Last, the bytes
 * pass through the separately loaded information module. Amounts are 64-bit integers, and
 * percentages are computed in 128-bit arithmetic.
 */
#include "ui/owner/informe_pdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLibrary>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <stdexcept>

#include "errors.h"
#include "montos_servidor.h"
#include "ui/kit/format.h"
#include "ui/owner/informacion_pdf/informacion_pdf.h"

namespace tamarel::informe {

namespace {

using Int128 = __int128;

// Tenths of a percent, then "12,3 %"; the value is an exact number of hundredths of a percent.
QString porcentajeDe(Int128 bps) {
    // The magnitude is taken as -(bps+1)+1 so that negating the smallest 128-bit value does not
    // overflow.
    const bool negativo = bps < 0;
    const unsigned __int128 abs =
        negativo ? static_cast<unsigned __int128>(-(bps + 1)) + 1 : static_cast<unsigned __int128>(bps);
    // This rounds hundredths to tenths, half up in magnitude. Example: 1234 becomes 123, shown as
    // "12,3 %".
    const unsigned __int128 decimas = (abs + 5) / 10;
    QString entero;
    // The do-while writes "0" when the whole part is zero.
    unsigned __int128 parte = decimas / 10;
    do {
        entero.prepend(QChar(u'0' + static_cast<int>(parte % 10)));
        parte /= 10;
    } while (parte > 0);
    // A value that rounds to zero drops its sign. Example: -4 gives "0,0 %", not "-0,0 %".
    const QString signo = negativo && decimas > 0 ? QStringLiteral("-") : QString();
    return signo + entero + u',' + QChar(u'0' + static_cast<int>(decimas % 10)) + QStringLiteral(" %");
}

// The message names the key that failed, so a broken response can be traced to its field.
[[noreturn]] void roto(const char* clave) {
    throw RegistroInvalido(std::string("Respuesta de métricas incompleta: ") + clave);
}

const Json& objeto(const Json& o, const char* clave) {
    if (!o.is_object() || !o.contains(clave) || !o[clave].is_object())
        roto(clave);
    return o[clave];
}

const Json& listaDe(const Json& o, const char* clave) {
    if (!o.is_object() || !o.contains(clave) || !o[clave].is_array())
        roto(clave);
    return o[clave];
}

// Any value that `montoExacto` refuses throws, the same as a missing key.
std::int64_t num(const Json& o, const char* clave) {
    if (!o.is_object() || !o.contains(clave))
        roto(clave);
    if (const auto monto = montoExacto(o[clave]))
        return *monto;
    roto(clave);
}

// Counts and names are shown as they come.
QString texto(const Json& o, const char* clave) {
    if (!o.is_object() || !o.contains(clave))
        return {};
    const Json& v = o[clave];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    // Numbers and other non-string values are shown in their JSON form. Example: 12 shows as "12".
    return QString::fromStdString(v.dump());
}

QString fechaDe(const Json& o, const char* clave) {
    if (!o.is_object() || !o.contains(clave) || !o[clave].is_string())
        roto(clave);
    return QString::fromStdString(o[clave].get<std::string>());
}

std::int64_t sumar(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // The sum of monthly and per-collector amounts throws instead of wrapping past 64 bits.
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("La suma de montos no cabe en 64 bits.");
    return r;
}

QByteArray leerAsset(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ArgumentError("No se pudo leer la fuente del informe.");
    return f.readAll();
}

// US Letter in points, with one point per device unit because the writer is set to 72 dpi.
constexpr qreal kAncho = 612;
constexpr qreal kAlto = 792;
constexpr qreal kMargen = 36;
// 612 - 2×36 gives 540 points of usable width.
constexpr qreal kUtil = kAncho - 2 * kMargen;
// Summary boxes are 165 points wide with 8-point gaps. That fits (540+8)/(165+8) = 3 boxes per
// row.
constexpr qreal kCaja = 165;
constexpr qreal kEntreCajas = 8;
constexpr qreal kCelda = 5;

const QColor kAcento(11, 110, 79);
const QColor kGris(97, 97, 97);
const QColor kBorde(224, 224, 224);
const QColor kFranja(245, 245, 245);
const QColor kNegro(0, 0, 0);
const QColor kBlanco(255, 255, 255);

using Trazo = std::function<void(QPainter&)>;

// Lays the report out in points on pages of its own, then paints them once the page count is
// known (the footer needs it). Text is always drawn as plain text, never parsed as markup.
class Maquetador {
public:
    Maquetador(QPaintDevice* device, const TemaPdf& tema) : _device(device), _tema(tema) {
        // The body starts below the header line (9-point text) plus 12 points, and ends above the
        // footer (8-point text) plus 12 points. The header and footer are painted in
        // `construirInforme`.
        _arriba = kMargen + alto(fuente(9)) + 12;
        _abajo = kAlto - kMargen - alto(fuente(8)) - 12;
        nuevaPagina();
    }

    QFont fuente(qreal puntos, bool negrita = false) const {
        QFont f(negrita ? _tema.negrita : _tema.base);
        f.setPointSizeF(puntos);
        f.setBold(negrita);
        // No ligatures: a reader searching the text finds "financiero", not its "fi" glyph.
        f.setStyleStrategy(QFont::PreferNoShaping);
        return f;
    }
    qreal alto(const QFont& f) const { return QFontMetricsF(f, _device).height(); }
    qreal ancho(const QFont& f, const QString& t) const {
        return QFontMetricsF(f, _device).horizontalAdvance(t);
    }
    // Text that fits on one line takes one line height. Longer text takes the height of its
    // word-wrapped bounding box, measured in a rectangle tall enough never to clip it.
    qreal altoEn(const QFont& f, const QString& t, qreal w) const {
        QFontMetricsF fm(f, _device);
        if (fm.horizontalAdvance(t) <= w)
            return fm.height();
        return fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, t).height();
    }

    void nuevaPagina() {
        _paginas.emplace_back();
        _y = _arriba;
    }
    bool alInicio() const { return _y == _arriba; }
    // No page break is made at the top of a page. An item taller than a page is placed anyway
    // instead of producing empty pages.
    void asegurar(qreal h) {
        if (_y + h > _abajo && !alInicio())
            nuevaPagina();
    }
    // Space before an item is skipped at the top of a page, so a section does not start with a
    // gap.
    void espacio(qreal h) {
        if (!alInicio())
            _y += h;
    }
    // Closures are only stored here. They run once `construirInforme` knows the page count.
    void dibujar(Trazo t) { _paginas.back().push_back(std::move(t)); }

    void texto(const QString& t, const QFont& f, const QColor& c, qreal x = 0, qreal w = kUtil) {
        const qreal h = altoEn(f, t, w);
        asegurar(h);
        const QRectF r(kMargen + x, _y, w, h);
        // The closure captures by value because it runs after this call has returned.
        dibujar([=](QPainter& p) {
            p.setFont(f);
            p.setPen(c);
            p.drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t);
        });
        _y += h;
    }

    void titulo(const QString& t) {
        const QFont f = fuente(13, true);
        // A heading never stands alone at the foot of a page.
        asegurar(16 + alto(f) + 6 + 3 * alto(fuente(9)));
        espacio(16);
        texto(t, f, kAcento);
        _y += 6;
    }

    struct Kpi {
        QString titulo, valor, detalle;
    };
    void cajas(const std::vector<Kpi>& kpis) {
        const QFont ft = fuente(8), fv = fuente(13, true), fd = fuente(7);
        const qreal interior = kCaja - 16;
        // With the constants above, this is 3.
        const int porFila = static_cast<int>((kUtil + kEntreCajas) / (kCaja + kEntreCajas));
        for (std::size_t i = 0; i < kpis.size(); i += porFila) {
            const std::size_t fin = std::min(kpis.size(), i + porFila);
            qreal h = 0;
            for (std::size_t k = i; k < fin; ++k) {
                const Kpi& b = kpis[k];
                // The 16 points are 8 of padding above and 8 below. The row height is the tallest
                // box's, so all boxes in a row share it.
                qreal hk = 16 + altoEn(ft, b.titulo, interior) + 2 + altoEn(fv, b.valor, interior);
                if (!b.detalle.isEmpty())
                    hk += altoEn(fd, b.detalle, interior);
                h = std::max(h, hk);
            }
            if (i > 0)
                _y += kEntreCajas;
            asegurar(h);
            for (std::size_t k = i; k < fin; ++k) {
                // A copy is taken for the closure, which outlives the caller's vector.
                const Kpi b = kpis[k];
                const qreal x = kMargen + static_cast<qreal>(k - i) * (kCaja + kEntreCajas);
                const qreal y = _y;
                const qreal h1 = altoEn(ft, b.titulo, interior), h2 = altoEn(fv, b.valor, interior);
                const qreal h3 = b.detalle.isEmpty() ? 0 : altoEn(fd, b.detalle, interior);
                dibujar([=](QPainter& p) {
                    p.setPen(QPen(kBorde, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, kCaja - 1, h - 1), 4, 4);
                    qreal yy = y + 8;
                    p.setFont(ft);
                    p.setPen(kGris);
                    p.drawText(QRectF(x + 8, yy, interior, h1), Qt::TextWordWrap, b.titulo);
                    yy += h1 + 2;
                    p.setFont(fv);
                    p.setPen(kNegro);
                    p.drawText(QRectF(x + 8, yy, interior, h2), Qt::TextWordWrap, b.valor);
                    yy += h2;
                    if (h3 > 0) {
                        p.setFont(fd);
                        p.setPen(kGris);
                        p.drawText(QRectF(x + 8, yy, interior, h3), Qt::TextWordWrap, b.detalle);
                    }
                });
            }
            _y += h;
        }
    }

    void vineta(const QString& t) {
        const QFont f = fuente(10);
        const qreal h = altoEn(f, t, kUtil - 12);
        asegurar(h);
        const qreal y = _y, linea = alto(f);
        dibujar([=](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAcento);
            p.drawEllipse(QPointF(kMargen + 4, y + linea / 2), 2, 2);
            p.setBrush(Qt::NoBrush);
            p.setFont(f);
            p.setPen(kNegro);
            p.drawText(QRectF(kMargen + 12, y, kUtil - 12, h), Qt::TextWordWrap, t);
        });
        // Bullets are separated by 3 points.
        _y += h + 3;
    }

    void tabla(const QStringList& encabezados, const std::vector<QStringList>& filas,
               const std::set<int>& numericas) {
        // An empty table shows a one-line note instead of a header with no rows.
        if (filas.empty()) {
            texto(QStringLiteral("Sin datos en el periodo."), fuente(9), kGris);
            return;
        }
        const QFont fe = fuente(9, true), fc = fuente(9);
        const QFontMetricsF me(fe, _device), mc(fc, _device);
        const int n = static_cast<int>(encabezados.size());
        std::vector<qreal> natural(n, 0);
        for (int c = 0; c < n; ++c)
            natural[c] = me.horizontalAdvance(encabezados[c]);
        for (const QStringList& fila : filas)
            for (int c = 0; c < n && c < fila.size(); ++c)
                natural[c] = std::max(natural[c], mc.horizontalAdvance(fila[c]));
        qreal total = 0;
        // Each column's natural width is its widest cell or header, plus 5 points of padding on
        // each side and one point more.
        for (qreal& w : natural) {
            w += 2 * kCelda + 1;
            total += w;
        }
        // Columns keep their content's proportions and fill the width together.
        std::vector<qreal> anchos(n), xs(n);
        qreal x = kMargen;
        for (int c = 0; c < n; ++c) {
            // Columns are scaled to fill 540 points. Example: natural widths of 100 and 300 become
            // 135 and 405. A column narrowed this way wraps its cells, and `altoFila` grows to
            // match.
            anchos[c] = natural[c] * kUtil / total;
            xs[c] = x;
            x += anchos[c];
        }
        auto alineacion = [&](int c) {
            return int(numericas.count(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                   Qt::TextWordWrap;
        };
        // A row is as tall as its tallest wrapped cell, plus top and bottom padding.
        auto altoFila = [&](const QFont& f, const QFontMetricsF& fm, const QStringList& celdas) {
            qreal h = fm.height();
            for (int c = 0; c < n && c < celdas.size(); ++c) {
                const qreal w = anchos[c] - 2 * kCelda;
                if (fm.horizontalAdvance(celdas[c]) > w)
                    h = std::max(h, altoEn(f, celdas[c], w));
            }
            return h + 2 * kCelda;
        };
        auto fila = [&](const QStringList& celdas, const QFont& f, const QColor& tinta,
                        std::optional<QColor> relleno, qreal h) {
            const qreal y = _y;
            std::vector<int> al(n);
            // The alignments are computed now because `alineacion` captures by reference and
            // cannot run inside the stored closure.
            for (int c = 0; c < n; ++c)
                al[c] = alineacion(c);
            dibujar([=](QPainter& p) {
                if (relleno)
                    p.fillRect(QRectF(kMargen, y, kUtil, h), *relleno);
                p.setFont(f);
                p.setPen(tinta);
                for (int c = 0; c < n && c < celdas.size(); ++c)
                    p.drawText(QRectF(xs[c] + kCelda, y + kCelda, anchos[c] - 2 * kCelda, h - 2 * kCelda),
                               al[c], celdas[c]);
            });
            _y += h;
        };
        const qreal hEncabezado = altoFila(fe, me, encabezados);
        auto encabezado = [&] { fila(encabezados, fe, kBlanco, kAcento, hEncabezado); };
        // The header is kept on the same page as at least the first row.
        asegurar(hEncabezado + altoFila(fc, mc, filas.front()));
        encabezado();
        for (std::size_t i = 0; i < filas.size(); ++i) {
            const qreal h = altoFila(fc, mc, filas[i]);
            // Each page break repeats the header above the next row.
            if (_y + h > _abajo) {
                nuevaPagina();
                encabezado();
            }
            // Odd rows get the stripe fill.
            fila(filas[i], fc, kNegro, i % 2 == 1 ? std::optional<QColor>(kFranja) : std::nullopt, h);
        }
    }

    const std::vector<std::vector<Trazo>>& paginas() const { return _paginas; }

private:
    QPaintDevice* _device;
    const TemaPdf& _tema;
    std::vector<std::vector<Trazo>> _paginas;
    qreal _y = 0, _arriba = 0, _abajo = 0;
};

// The information module sits beside the code that loads it (the program's data folder, by
// app.so), and stays loaded once it has been.
EscribirInformacion cargarEscritor() {
    // `dladdr` finds the file this code was loaded from. A relative path falls back to the
    // application's folder.
    Dl_info imagen{};
    if (!dladdr(reinterpret_cast<void*>(&cargarEscritor), &imagen) || !imagen.dli_fname)
        return nullptr;
    const QFileInfo esta(QString::fromLocal8Bit(imagen.dli_fname));
    const QString carpeta = esta.isAbsolute() ? esta.absolutePath() : QCoreApplication::applicationDirPath();
    // On success the QLibrary is never deleted, so the module stays loaded. `resolve` may return
    // null, and the caller then throws.
    auto* modulo = new QLibrary(carpeta + u'/' + QLatin1String(kModuloInformacion));
    if (!modulo->load()) {
        qWarning("informe: %s", qPrintable(modulo->errorString()));
        delete modulo;
        return nullptr;
    }
    return reinterpret_cast<EscribirInformacion>(modulo->resolve(kSimboloInformacion));
}

QByteArray conInformacion(const QByteArray& pdf, const QString& autor, const QDateTime& creado) {
    // The lookup runs only once per process. A failed load is kept as null, and every later report
    // throws the reinstall message.
    static const EscribirInformacion escribir = cargarEscritor();
    if (!escribir)
        throw ArgumentError(
            "No se pudo escribir el informe: falta una parte del programa. Instale Tamarel de nuevo.");
    QByteArray salida;
    QString error;
    if (!escribir(pdf, autor, creado, salida, error)) {
        qWarning("informe: %s", qPrintable(error));
        throw ArgumentError("No se pudo escribir el informe.");
    }
    return salida;
}

} // namespace

QCoro::Task<TemaPdf> temaPdf() {
    TemaPdf tema;
    const QByteArray regular = leerAsset(QStringLiteral(":/assets/fonts/Roboto-Regular.ttf"));
    const QByteArray negrita = leerAsset(QStringLiteral(":/assets/fonts/Roboto-Bold.ttf"));
    // Both fonts are registered. On a failure, the fonts already added are removed before
    // throwing.
    for (const QByteArray* datos : {&regular, &negrita}) {
        const int id = QFontDatabase::addApplicationFontFromData(*datos);
        if (id < 0) {
            liberarTema(tema);
            throw ArgumentError("No se pudo leer la fuente del informe.");
        }
        tema.ids.push_back(id);
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        (datos == &regular ? tema.base : tema.negrita) = familias.value(0);
    }
    co_return tema;
}

void liberarTema(const TemaPdf& tema) {
    for (int id : tema.ids)
        QFontDatabase::removeApplicationFont(id);
}

QString p(std::int64_t monto) {
    // pesosCompletos writes "$ -1.500"; the report puts the sign first, for any 64-bit amount.
    QString t = pesosCompletos(monto);
    if (monto < 0) {
        // Example: "$ -1.500" loses the character at index 2 and becomes "-$ 1.500".
        t.remove(2, 1);
        t.prepend(u'-');
    }
    return t;
}

QString pct(std::int64_t bps) {
    return porcentajeDe(bps);
}

QString ratio(std::int64_t a, std::int64_t b) {
    if (b == 0)
        return QStringLiteral("-");
    // The result is a/b in hundredths of a percent, computed in 128 bits so that a×10000 cannot
    // overflow.
    const Int128 n = static_cast<Int128>(a) * 10000;
    const Int128 d = b;
    Int128 q = n / d;
    const Int128 r = n % d;
    // Halves away from zero: compare twice the remainder with the divisor, both as magnitudes.
    const Int128 r2 = (r < 0 ? -r : r) * 2, dAbs = d < 0 ? -d : d;
    // Example: ratio(2,3) gives n = 20000, q = 6666, r = 2. Since 4 ≥ 3, q becomes 6667, shown as
    // "66,7 %". For ratio(1,3), r2 = 2 < 3, so q stays 3333, shown as "33,3 %".
    if (r2 >= dAbs)
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    return porcentajeDe(q);
}

// Days are grouped by the first seven characters of their date, the year-month part. Months keep
// the order of their first day in the list.
std::vector<Mes> porMes(const Json& diario) {
    std::vector<Mes> meses;
    for (const Json& d : diario) {
        const QString fecha = fechaDe(d, "fecha");
        if (fecha.size() < 7)
            roto("diario.fecha");
        const QString clave = fecha.left(7);
        auto it = std::find_if(meses.begin(), meses.end(), [&](const Mes& m) { return m.clave == clave; });
        if (it == meses.end()) {
            meses.push_back(Mes{clave});
            it = meses.end() - 1;
        }
        it->recaudo = sumar(it->recaudo, num(d, "recaudo"));
        it->esperado = sumar(it->esperado, num(d, "esperado"));
    }
    return meses;
}

QStringList conclusiones(const Json& m) {
    QStringList c;
    const Json& cartera = objeto(m, "cartera");
    const Json& recaudo = objeto(m, "recaudo");
    const std::int64_t esperado = num(recaudo, "esperado");
    // The collection line appears only when something was expected. Below 9000 hundredths (90 %),
    // it also shows both amounts.
    if (esperado > 0) {
        const std::int64_t bps = num(recaudo, "cumplimientoBps");
        if (bps < 9000)
            c << QStringLiteral("Recaudo bajo: se cobró el ") + pct(bps) +
                     QStringLiteral(" de lo esperado (") + p(num(recaudo, "total")) + QStringLiteral(" de ") +
                     p(esperado) + QStringLiteral(").");
        else
            c << QStringLiteral("Buen recaudo: se cobró el ") + pct(bps) + QStringLiteral(" de lo esperado.");
    }
    // The arrears line appears only when there is a balance. Above 1000 hundredths (10 %), it also
    // gives the overdue amount and the loan count.
    if (num(cartera, "saldoTotal") > 0) {
        const std::int64_t bps = num(cartera, "indiceMoraBps");
        if (bps > 1000)
            c << QStringLiteral("Atención a la mora: ") + pct(bps) +
                     QStringLiteral(" de la cartera está vencida (") + p(num(cartera, "vencido")) +
                     QStringLiteral(" en ") + texto(cartera, "creditosEnMora") +
                     QStringLiteral(" créditos).");
        else
            c << QStringLiteral("La mora está controlada: ") + pct(bps) +
                     QStringLiteral(" de la cartera está vencida.");
    }
    const std::int64_t utilidad = num(m, "utilidad");
    if (utilidad < 0)
        c << QStringLiteral("El periodo deja pérdida: los gastos superan los intereses cobrados en ") +
                 p(utilidad).mid(1) + u'.'; // p(−utilidad), also for the 64-bit minimum
    else
        c << QStringLiteral("El periodo deja una utilidad de ") + p(utilidad) +
                 QStringLiteral(" (intereses cobrados menos gastos).");
    const std::int64_t intereses = num(recaudo, "intereses");
    // The expense ratio appears only when interest was collected, which also keeps `ratio` from
    // dividing by zero.
    if (intereses > 0)
        c << QStringLiteral("Los gastos equivalen al ") +
                 ratio(num(objeto(m, "gastos"), "total"), intereses) +
                 QStringLiteral(" de los intereses cobrados.");
    std::int64_t diferencia = 0;
    // The closing differences of all collectors are summed. The line appears only when the total
    // is not zero.
    for (const Json& cobrador : listaDe(m, "porCobrador"))
        diferencia = sumar(diferencia, num(cobrador, "diferenciaCierres"));
    if (diferencia != 0)
        c << QStringLiteral("Los cierres de caja suman una diferencia de ") + p(diferencia) +
                 QStringLiteral(". Revise las cajas que no cuadraron.");
    return c;
}

QByteArray construirInforme(const QDateTime& generado, const Json& m, const QString& negocio,
                            const TemaPdf& tema) {
    const Json& periodo = objeto(m, "periodo");
    const Json& cartera = objeto(m, "cartera");
    const Json& recaudo = objeto(m, "recaudo");
    const Json& desembolsos = objeto(m, "desembolsos");
    const Json& gastos = objeto(m, "gastos");
    const Json& categorias = listaDe(gastos, "porCategoria");
    const Json& cobradores = listaDe(m, "porCobrador");
    const Json& rutas = listaDe(m, "porRuta");
    // Missing or null reads as empty, as on the metrics screen.
    static const Json kVacia = Json::array();
    // A missing or null `enMora` reads as an empty list. Any other value must be an array.
    const Json& enMora = m.contains("enMora") && !m["enMora"].is_null() ? listaDe(m, "enMora") : kVacia;
    const std::vector<Mes> meses = porMes(listaDe(m, "diario"));
    const QStringList lasConclusiones = conclusiones(m);
    const QString hora = generado.toString(QStringLiteral("HH:mm"));
    const QString desde = fechaDe(periodo, "desde"), hasta = fechaDe(periodo, "hasta");

    QByteArray crudo;
    QBuffer salida(&crudo);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter writer(&salida);
    // At 72 dpi with zero margins, device units are points on the full page, and `Maquetador`
    // applies its own margins.
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QStringLiteral("Análisis financiero"));
    writer.setCreator(QStringLiteral("Tamarel"));

    Maquetador l(&writer, tema);
    l.texto(QStringLiteral("Análisis financiero"), l.fuente(22, true), kAcento);
    l.texto(negocio + QStringLiteral(" · del ") + fechaLarga(desde) + QStringLiteral(" al ") +
                fechaLarga(hasta),
            l.fuente(11), kGris);
    l.titulo(QStringLiteral("Resumen"));
    l.cajas({
        {QStringLiteral("Plata en la calle"), p(num(cartera, "capitalPendiente")),
         texto(cartera, "creditosActivos") + QStringLiteral(" créditos activos")},
        {QStringLiteral("Por cobrar"), p(num(cartera, "saldoTotal")),
         QStringLiteral("Con ") + p(num(cartera, "interesPendiente")) + QStringLiteral(" de intereses")},
        {QStringLiteral("En mora"), p(num(cartera, "vencido")),
         texto(cartera, "creditosEnMora") + QStringLiteral(" créditos · índice ") +
             pct(num(cartera, "indiceMoraBps"))},
        {QStringLiteral("Recaudo"), p(num(recaudo, "total")),
         QStringLiteral("de ") + p(num(recaudo, "esperado")) + QStringLiteral(" esperados · ") +
             pct(num(recaudo, "cumplimientoBps"))},
        {QStringLiteral("Intereses cobrados"), p(num(recaudo, "intereses")),
         QStringLiteral("Capital recuperado ") + p(num(recaudo, "capital"))},
        {QStringLiteral("Gastos"), p(num(gastos, "total")),
         QString::number(categorias.size()) + QStringLiteral(" categoría(s)")},
        {QStringLiteral("Utilidad"), p(num(m, "utilidad")), QStringLiteral("Intereses menos gastos")},
        {QStringLiteral("Préstamos entregados"), p(num(desembolsos, "monto")),
         texto(desembolsos, "cantidad") + QStringLiteral(" crédito(s)")},
        {QStringLiteral("Efectivo / otros medios"),
         p(num(recaudo, "efectivo")) + QStringLiteral(" / ") + p(num(recaudo, "otros")),
         QStringLiteral("Del recaudo")},
        {QStringLiteral("Por cobrar"), p(num(cartera, "capitalPendiente")),
         QStringLiteral("Capital · intereses ") + p(num(cartera, "interesPendiente"))},
    });

    l.titulo(QStringLiteral("Conclusiones"));
    for (const QString& c : lasConclusiones)
        l.vineta(c);

    // The monthly table is drawn only when the range covers more than one month.
    if (meses.size() > 1) {
        l.titulo(QStringLiteral("Recaudo por mes"));
        std::vector<QStringList> filas;
        for (const Mes& mes : meses)
            filas.push_back({mes.clave, p(mes.recaudo), p(mes.esperado), ratio(mes.recaudo, mes.esperado)});
        l.tabla({QStringLiteral("Mes"), QStringLiteral("Recaudado"), QStringLiteral("Esperado"),
                 QStringLiteral("Cumplimiento")},
                filas, {1, 2, 3});
    }

    l.titulo(QStringLiteral("Por cobrador"));
    {
        std::vector<QStringList> filas;
        filas.reserve(cobradores.size());
        for (const Json& c : cobradores)
            filas.push_back({texto(c, "nombre"), p(num(c, "recaudo")), p(num(c, "gastos")),
                             p(num(c, "desembolsos")), p(num(c, "diferenciaCierres"))});
        l.tabla({QStringLiteral("Cobrador"), QStringLiteral("Recaudo"), QStringLiteral("Gastos"),
                 QStringLiteral("Prestado"), QStringLiteral("Dif. cierres")},
                filas, {1, 2, 3, 4});
    }

    l.titulo(QStringLiteral("Por ruta"));
    {
        std::vector<QStringList> filas;
        filas.reserve(rutas.size());
        for (const Json& r : rutas)
            filas.push_back({texto(r, "nombre"), p(num(r, "saldo")), p(num(r, "vencido")),
                             texto(r, "creditosActivos"), p(num(r, "recaudo"))});
        l.tabla({QStringLiteral("Ruta"), QStringLiteral("Por cobrar"), QStringLiteral("Vencido"),
                 QStringLiteral("Créditos activos"), QStringLiteral("Recaudo")},
                filas, {1, 2, 3, 4});
    }

    l.titulo(QStringLiteral("Gastos por categoría"));
    {
        const std::int64_t total = num(gastos, "total");
        std::vector<QStringList> filas;
        for (const Json& g : categorias)
            filas.push_back({texto(g, "categoria"), p(num(g, "monto")), ratio(num(g, "monto"), total)});
        l.tabla({QStringLiteral("Categoría"), QStringLiteral("Monto"), QStringLiteral("% del total")}, filas,
                {1, 2});
    }

    l.titulo(enMora.size() > 20 ? QStringLiteral("Créditos en mora (los 20 mayores)")
                                : QStringLiteral("Créditos en mora"));
    {
        std::vector<QStringList> filas;
        // At most the first 20 entries are listed, in the order the server sent them.
        for (std::size_t i = 0; i < enMora.size() && i < 20; ++i) {
            const Json& c = enMora[i];
            filas.push_back({texto(c, "clienteNombre"), p(num(c, "vencido")), p(num(c, "saldo")),
                             texto(c, "cuotasVencidas"), texto(c, "diasMora")});
        }
        l.tabla({QStringLiteral("Cliente"), QStringLiteral("Vencido"), QStringLiteral("Saldo"),
                 QStringLiteral("Cuotas vencidas"), QStringLiteral("Días de mora")},
                filas, {1, 2, 3, 4});
    }

    // This is the painting pass. The page count is now fixed, so the footer can print "de n".
    const auto& paginas = l.paginas();
    const int total = static_cast<int>(paginas.size());
    const QFont fe = l.fuente(9), fp = l.fuente(8);
    const QString pie = QStringLiteral("Generado el ") + fechaLarga(generado.date().toString(Qt::ISODate)) +
                        QStringLiteral(" a las ") + hora + QStringLiteral(" · Tamarel");
    const QString titulo = QStringLiteral("Análisis financiero");
    QPainter painter(&writer);
    for (int i = 0; i < total; ++i) {
        // The writer opens with one page, so new pages are added only after the first.
        if (i > 0)
            writer.newPage();
        painter.setPen(kGris);
        painter.setFont(fe);
        const qreal hEnc = l.alto(fe);
        const qreal wTitulo = l.ancho(fe, titulo);
        // The business name is cut with an ellipsis so that it stays 12 points clear of the title
        // on the right.
        const QString izquierda =
            QFontMetricsF(fe, &writer).elidedText(negocio, Qt::ElideRight, kUtil - wTitulo - 12);
        painter.drawText(QRectF(kMargen, kMargen, kUtil, hEnc), Qt::AlignLeft | Qt::AlignVCenter, izquierda);
        painter.drawText(QRectF(kMargen, kMargen, kUtil, hEnc), Qt::AlignRight | Qt::AlignVCenter, titulo);
        for (const Trazo& t : paginas[i])
            t(painter);
        painter.setPen(kGris);
        painter.setFont(fp);
        const qreal hPie = l.alto(fp);
        const QRectF rPie(kMargen, kAlto - kMargen - hPie, kUtil, hPie);
        painter.drawText(rPie, Qt::AlignLeft | Qt::AlignVCenter, pie);
        painter.drawText(rPie, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página ") + QString::number(i + 1) + QStringLiteral(" de ") +
                             QString::number(total));
    }
    // The painter is ended before the buffer is closed, so the buffer holds the complete PDF.
    painter.end();
    salida.close();
    // Qt's output is rewritten by the information module, with the business name as author.
    return conInformacion(crudo, negocio, generado);
}

QCoro::Task<QByteArray> informeFinancieroPdf(QDateTime generado, Json metricas, QString negocio) {
    // `temaPdf` runs outside the try because it removes its own fonts before throwing.
    const TemaPdf tema = co_await temaPdf();
    try {
        QByteArray bytes = construirInforme(generado, metricas, negocio, tema);
        liberarTema(tema);
        co_return bytes;
    } catch (...) {
        // The fonts are removed on failure as well, and the same exception is rethrown.
        liberarTema(tema);
        throw;
    }
}

} // namespace tamarel::informe
