// The owner's summary page with its drill-downs, the export card and the import preview; the
// report of the demo period goes to analisis_financiero.pdf beside the pictures.
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <qcorotask.h>

#include "gallery.h"
#include "gallery_dueno.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/metricas_ejemplo.h"
#include "ui/kit/async_view.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/owner/exportar_section.h"
#include "ui/owner/informe_pdf.h"
#include "ui/owner/metricas_screen.h"

using namespace tamarel;
using devserver::Json;

using gallery::comoDueno;
using gallery::hastaQue;
using gallery::servidorDueno;

namespace {

// A fresh demo business signed in as its owner; `metricas` replaces its figures when given.
devserver::Negocio& demo(std::optional<Json> metricas = std::nullopt) {
    // The replacement route captures its own copy of the figures, so the handler still has them
    // after demo returns.
    devserver::Negocio& n = comoDueno();
    if (metricas) {
        const Json m = *metricas;
        servidorDueno().route("GET", "/metricas",
                              [m](const test::Request&) { return test::Response::json(m); });
    }
    return n;
}

// Waits only until the view leaves Cargando, so the screen may be showing either its data or its
// error when this returns.
MetricasScreen* abrirMetricas() {
    auto* m = new MetricasScreen;
    navegadorKey->resetTo(m);
    hastaQue([m] { return m->vista()->estado() != AsyncViewBase::Estado::Cargando; });
    return m;
}

// The press and release are sent straight to w with sendEvent and handled synchronously, without
// passing through the window system. A null widget, for example a child not found by object name,
// leaves the page untouched.
void tocar(QWidget* w) {
    if (!w)
        return;
    const QPointF c = QRectF(w->rect()).center();
    // The press carries LeftButton as the held buttons, and the release carries NoButton, matching
    // a real click.
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Starts from metricasEjemplo(0) and then empties every list and sets every portfolio figure to
// zero. The profit is left at -15000, so the empty page still has a loss to show.
Json vacia() {
    Json m = test::metricasEjemplo(0);
    m["porCobrador"] = Json::array();
    m["gastos"] = {{"total", 0}, {"porCategoria", Json::array()}, {"lista", Json::array()}};
    m["enMora"] = Json::array();
    m["cartera"] = {{"capitalPendiente", 0}, {"creditosActivos", 0}, {"saldoTotal", 0},
                    {"interesPendiente", 0}, {"vencido", 0},         {"creditosEnMora", 0},
                    {"indiceMoraBps", 0}};
    m["utilidad"] = -15000;
    return m;
}

// The stretch after the section keeps the export card at the top of the screen instead of spread
// over its height.
ExportarSection* abrirExportar() {
    auto* pantalla = new Screen;
    auto* seccion = new ExportarSection;
    pantalla->body()->addWidget(seccion);
    pantalla->body()->addStretch(1);
    navegadorKey->resetTo(pantalla);
    return seccion;
}

// Always one error row at fila 2, then `omitidas` skipped rows numbered from 3. With (3, 4) that
// gives rows 2 to 5, omitidos 3, errores 1 and creditos 2. With (0, 0) only the error row is left
// and creditos is 0.
Json vistaImportacion(int omitidas, int clientes) {
    Json filas = Json::array();
    filas.push_back({{"fila", 2}, {"nombre", ""}, {"accion", "error"}, {"motivo", "Falta el nombre."}});
    for (int i = 0; i < omitidas; ++i)
        filas.push_back({{"fila", i + 3},
                         {"nombre", "Cliente repetido " + std::to_string(i + 1)},
                         {"accion", "omitir"},
                         {"motivo", "Ya existe un cliente con ese documento."}});
    return {{"clientes", clientes}, {"creditos", clientes > 0 ? 2 : 0},
            {"totalDeuda", 640000}, {"rutasNuevas", {"Norte alto"}},
            {"omitidos", omitidas}, {"errores", 1},
            {"filas", filas}};
}

} // namespace

// The screen is built on every pass, but the PDF is written only on the first build. Because of
// the static flag, that is the Light pass of a run.
TAMAREL_GALLERY_PAGE(duenoMetricas, "dueno-metricas", 1000, 1100) {
    devserver::Negocio& n = demo();
    MetricasScreen* m = abrirMetricas();
    static bool escrito = false;
    if (escrito)
        return;
    escrito = true;
    // The report of the page's period, as the export card would build it.
    Json metricas;
    {
        std::lock_guard lock(n.mutex);
        // The figures come from the screen's own desde and hasta, read under the business's mutex,
        // so the report covers the period the page shows.
        metricas = devserver::metricasDe(n, m->desde().toStdString(), m->hasta().toStdString());
    }
    const QString out = QCoreApplication::arguments().value(1, QStringLiteral("gallery"));
    std::optional<informe::TemaPdf> tema;
    // tema is set here only if the coroutine has finished by the time cargar() returns. Otherwise
    // the check below returns without writing a PDF.
    auto cargar = [&]() -> QCoro::Task<> { tema = co_await informe::temaPdf(); };
    auto t = cargar();
    if (!tema)
        return;
    const QByteArray pdf = informe::construirInforme(QDateTime::currentDateTime(), metricas,
                                                     QString::fromStdString(n.nombre), *tema);
    // The theme is released right after the one report built with it.
    informe::liberarTema(*tema);
    QDir().mkpath(out);
    QFile f(out + QStringLiteral("/analisis_financiero.pdf"));
    // If the file cannot be opened, no PDF is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly))
        f.write(pdf);
}

TAMAREL_GALLERY_PAGE(duenoMetricasEjemplo, "dueno-metricas-ejemplo", 1000, 1000) {
    demo(test::metricasEjemplo(3));
    abrirMetricas();
}

TAMAREL_GALLERY_PAGE(duenoMetricasVacia, "dueno-metricas-vacia", 1000, 900) {
    demo(vacia());
    abrirMetricas();
}

TAMAREL_GALLERY_PAGE(duenoMetricasAngosta, "dueno-metricas-angosta", 420, 1400) {
    demo(test::metricasEjemplo(3));
    abrirMetricas();
}

TAMAREL_GALLERY_PAGE(duenoMetricasAncha, "dueno-metricas-1280", 1280, 800) {
    demo();
    abrirMetricas();
}

TAMAREL_GALLERY_PAGE(duenoMetricasMediana, "dueno-metricas-800", 800, 600) {
    demo();
    abrirMetricas();
}

TAMAREL_GALLERY_PAGE(duenoExportarMediana, "dueno-exportar-800", 800, 600) {
    demo();
    abrirExportar();
}

TAMAREL_GALLERY_PAGE(duenoMetricasMora, "dueno-metricas-mora", 700, 600) {
    demo(test::metricasEjemplo(3));
    MetricasScreen* m = abrirMetricas();
    // The object name kpiMora must match the tile on the screen; if it does not, tocar gets null
    // and the page shows the summary without the tap.
    tocar(m->findChild<QWidget*>(QStringLiteral("kpiMora")));
}

TAMAREL_GALLERY_PAGE(duenoMetricasGastos, "dueno-metricas-gastos", 700, 600) {
    demo(test::metricasEjemplo(3));
    MetricasScreen* m = abrirMetricas();
    tocar(m->findChild<QWidget*>(QStringLiteral("kpiGastos")));
}

TAMAREL_GALLERY_PAGE(duenoExportar, "dueno-exportar", 700, 760) {
    demo();
    abrirExportar();
}

TAMAREL_GALLERY_PAGE(duenoExportarOcupado, "dueno-exportar-ocupado", 700, 760) {
    demo();
    // A 60 s delay keeps the full export request pending through settling and the grab, so the
    // card is pictured while busy.
    servidorDueno().delay("GET", "/exportar/todo", std::chrono::milliseconds(60000));
    ExportarSection* s = abrirExportar();
    if (auto* b = s->findChild<QPushButton*>(QStringLiteral("exportarTodo")))
        b->click();
}

TAMAREL_GALLERY_PAGE(duenoExportarAviso, "dueno-exportar-aviso", 700, 760) {
    demo();
    ExportarSection* s = abrirExportar();
    if (auto* b = s->findChild<QPushButton*>(QStringLiteral("rapido2")))
        b->click();
}

namespace {
// Opens the export card as the background and then starts confirmarImportacion with window as its
// parent widget. The task is not awaited, so build returns while the confirmation is still
// pending, and the picture catches it.
void vistaPrevia(QWidget* window, Json vista) {
    auto* seccion = abrirExportar();
    (void)seccion;
    auto tarea = [](QWidget* w, Json v) -> QCoro::Task<> {
        co_await ExportarSection::confirmarImportacion(w, v);
    };
    tarea(window, std::move(vista));
}
} // namespace

TAMAREL_GALLERY_PAGE(duenoImportarErrores, "dueno-importar-errores", 700, 760) {
    demo();
    vistaPrevia(window, vistaImportacion(3, 4));
}

TAMAREL_GALLERY_PAGE(duenoImportarMuchas, "dueno-importar-muchas", 700, 760) {
    demo();
    vistaPrevia(window, vistaImportacion(150, 12));
}

TAMAREL_GALLERY_PAGE(duenoImportarNada, "dueno-importar-nada", 700, 760) {
    demo();
    vistaPrevia(window, vistaImportacion(0, 0));
}
