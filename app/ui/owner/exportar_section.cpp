/*
 * An outlined card where the owner picks a date range and then exports all data to Excel, builds a
 * financial-analysis PDF to print or save, imports clients from an Excel file, or downloads the
 * import template. The range lives in `_desde`/`_hasta` as "YYYY-MM-DD" text. The range button,
 * the quick chips and the range dialog change it, and `_pintar` shows it together with the busy
 * state. Each action button is stored in `_botones` and runs its work through `_trabajo`, which
 * sets `_ocupado`, copies the range, awaits the job, shows any error and repaints. The import
 * posts the same body twice: first with `confirmar` false to get a preview, then with `confirmar`
 * true once the owner confirms. Every coroutine holds a `QPointer` to the section and stops after
 * an await if the section has been destroyed.
 */
#include "ui/owner/exportar_section.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "data/sync/sync_service.h"
#include "errors.h"
#include "montos_servidor.h"
#include "platform/platform.h"
#include "services.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/theme.h"
#include "ui/owner/informe_pdf.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using Json = nlohmann::ordered_json;
using owner::comoTexto;
using owner::texto;

namespace {

const QString kXlsx = QStringLiteral("xlsx");
const QString kMimeXlsx = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
constexpr int kAnchoVista = 480;

// Today's date in Bogotá as "YYYY-MM-DD". The callers slice it: `left(4)` gives the year and
// `left(8)` gives "YYYY-MM-".
QString hoy() {
    return isoDeFecha(hoyBogota());
}

QLabel* nota(const QString& t) {
    auto* l = makeLabel(t, TextStyle::BodySmall, Tone::Muted);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Counts days inclusively, so both ends count. For example, "2024-01-01" to "2024-01-01" gives 1,
// and "2024-01-01" to "2024-12-31" gives 366. If either date cannot be read the result is 0. An
// end before the start gives zero or a negative number.
std::int64_t ExportarSection::dias(const QString& desde, const QString& hasta) {
    const auto a = owner::diaDe(desde), b = owner::diaDe(hasta);
    if (!a || !b)
        return 0;
    return *b - *a + 1;
}

ExportarSection::ExportarSection(QWidget* parent) : Card(Card::Variant::Outlined, parent) {
    setObjectName(QStringLiteral("exportarSection"));
    // The initial range runs from January 1 of the current year to today.
    _desde = hoy().left(4) + QStringLiteral("-01-01");
    _hasta = hoy();
    QVBoxLayout* col = content();

    _rango = makeButton(Glyph::calendar, QString(), ButtonVariant::Outlined, this);
    _rango->setObjectName(QStringLiteral("rango"));
    connect(_rango, &QPushButton::clicked, this, [this] { ejecutar(this, _elegirRango()); });
    col->addWidget(_rango);

    auto* chips = makeRow(Space::s);
    // Each quick chip supplies only a start date; `_rapido` always sets the end to today. "Este
    // mes" turns "2024-06-15" into "2024-06-01".
    const std::pair<QString, std::function<QString()>> rapidos[] = {
        {QStringLiteral("Este mes"), [] { return hoy().left(8) + QStringLiteral("01"); }},
        {QStringLiteral("Este año"), [] { return hoy().left(4) + QStringLiteral("-01-01"); }},
        {QStringLiteral("Desde el inicio"), [] { return QStringLiteral("2020-01-01"); }},
    };
    int i = 0;
    for (const auto& [nombre, inicio] : rapidos) {
        auto* chip = new Chip(nombre, this);
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("rapido%1").arg(i++));
        // `inicio` is called at click time, so "today" is the day of the click, not the day the
        // section was built.
        connect(chip, &QPushButton::clicked, this, [this, inicio] { _rapido(inicio()); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    // Every button made here goes into `_botones`, so `_pintar` can disable them all while a job
    // runs. The range button is not in the list and is disabled separately.
    auto boton = [this](const char* nombre, const QString& texto, ButtonVariant v,
                        std::function<void()> accion) {
        auto* b = makeButton(texto, v, this);
        b->setObjectName(QString::fromLatin1(nombre));
        connect(b, &QPushButton::clicked, this, std::move(accion));
        _botones.push_back(b);
        return b;
    };

    col->addWidget(makeLabel(QStringLiteral("Todo en un Excel"), TextStyle::TitleSmall));
    col->addWidget(nota(QStringLiteral("Clientes, créditos, pagos, gastos, capital, cierres y caja del rango "
                                       "elegido, cada uno en su hoja.")));
    auto* filaExcel = makeRow(Space::s);
    filaExcel->addWidget(
        boton("exportarTodo", QStringLiteral("Exportar todo"), ButtonVariant::Filled, [this] {
            // The server path carries the range as query parameters. The file name becomes, for
            // example, "tamarel_2024-01-01_2024-06-30", and `_guardarExcel` adds the xlsx
            // extension.
            ejecutar(this, _trabajo([this](Rango r) -> QCoro::Task<> {
                         co_await _guardarExcel(QStringLiteral("/exportar/todo?desde=") + r.desde +
                                                    QStringLiteral("&hasta=") + r.hasta,
                                                QStringLiteral("tamarel_") + r.desde + u'_' + r.hasta);
                     }));
        }));
    filaExcel->addStretch(1);
    col->addLayout(filaExcel);

    col->addWidget(makeDivider());
    col->addWidget(makeLabel(QStringLiteral("Análisis financiero (PDF)"), TextStyle::TitleSmall));
    col->addWidget(
        nota(QStringLiteral("Plata en la calle, por cobrar, mora, recaudo, intereses, gastos, utilidad, "
                            "cobradores y rutas del rango elegido.")));
    // This only warns; the PDF buttons stay enabled. When the range is too long, `_pdf` throws and
    // `_trabajo` shows the error.
    _aviso =
        makeLabel(QStringLiteral("Para el PDF, elija hasta 366 días."), TextStyle::BodySmall, Tone::Error);
    _aviso->setObjectName(QStringLiteral("avisoDias"));
    col->addWidget(_aviso);
    auto* filaPdf = makeRow(Space::s);
    filaPdf->addWidget(boton("imprimir", QStringLiteral("Imprimir"), ButtonVariant::Filled,
                             [this] { ejecutar(this, _trabajo([this](Rango r) { return _imprimir(r); })); }));
    filaPdf->addWidget(boton("guardarPdf", QStringLiteral("Guardar PDF"), ButtonVariant::Outlined, [this] {
        ejecutar(this, _trabajo([this](Rango r) { return _guardarPdf(r); }));
    }));
    filaPdf->addStretch(1);
    col->addLayout(filaPdf);

    col->addWidget(makeDivider());
    col->addWidget(makeLabel(QStringLiteral("Importar clientes desde Excel"), TextStyle::TitleSmall));
    col->addWidget(nota(QStringLiteral("Una fila por cliente con sus datos y, si debe, cuánto debe hoy, la "
                                       "cuota y la frecuencia. Lo que deben no "
                                       "se descuenta de su capital: esa plata salió antes de usar la app. "
                                       "Antes de guardar verá qué se va a crear.")));
    auto* filaImportar = makeRow(Space::s);
    filaImportar->addWidget(
        boton("elegirExcel", QStringLiteral("Elegir Excel"), ButtonVariant::Tonal,
              [this] { ejecutar(this, _trabajo([this](Rango) { return _importar(); })); }));
    filaImportar->addWidget(
        boton("descargarPlantilla", QStringLiteral("Descargar plantilla"), ButtonVariant::Outlined, [this] {
            ejecutar(this, _trabajo([this](Rango) {
                         return _guardarExcel(QStringLiteral("/importar/plantilla"),
                                              QStringLiteral("plantilla_clientes"));
                     }));
        }));
    filaImportar->addStretch(1);
    col->addLayout(filaImportar);

    // The progress bar is visible only while `_ocupado` is set.
    _progreso = new BarraProgreso(this);
    _progreso->setObjectName(QStringLiteral("progreso"));
    col->addWidget(_progreso);
    // The first paint fills in the range button's text and sets the warning's visibility before
    // the card is shown.
    _pintar();
}

void ExportarSection::_pintar() {
    _rango->setText(QStringLiteral("Del ") + fechaLarga(_desde) + QStringLiteral(" al ") +
                    fechaLarga(_hasta));
    // The warning appears only when the inclusive day count exceeds `kMaxDiasPdf`. An unreadable
    // date gives 0 and so never shows it.
    _aviso->setVisible(dias(_desde, _hasta) > kMaxDiasPdf);
    _rango->setEnabled(!_ocupado);
    for (QPushButton* b : _botones)
        b->setEnabled(!_ocupado);
    _progreso->setVisible(_ocupado);
}

void ExportarSection::_rapido(QString desde) {
    _desde = std::move(desde);
    _hasta = hoy();
    _pintar();
}

// The dialog bounds the choice to 2020-01-01 through today. Cancelling gives no value and leaves
// the range as it was.
QCoro::Task<> ExportarSection::_elegirRango() {
    QPointer<ExportarSection> self(this);
    auto pedido = pedirPeriodo(this, _desde, QStringLiteral("2020-01-01"), _hasta, hoy(),
                               QStringLiteral("Rango de fechas"));
    const auto rango = co_await std::move(pedido);
    // The dialog can outlive the section, so `self` is checked before writing the fields.
    if (!self || !rango)
        co_return;
    _desde = rango->first;
    _hasta = rango->second;
    _pintar();
}

QCoro::Task<> ExportarSection::_trabajo(Trabajo trabajo) {
    // A click that arrives while another job runs is dropped, not queued.
    if (_ocupado)
        co_return;
    _ocupado = true;
    _pintar();
    QPointer<ExportarSection> self(this);
    // The job keeps the range it started with, whatever the chips do meanwhile.
    const Rango rango{_desde, _hasta};
    // The exception is caught and kept, so a failed job and a successful one reach the same reset
    // of `_ocupado` below.
    std::exception_ptr error;
    try {
        auto tarea = trabajo(rango);
        co_await std::move(tarea);
    } catch (...) {
        error = std::current_exception();
    }
    // If the section was destroyed during the job, there is nothing left to repaint and no widget
    // to show the error on.
    if (!self)
        co_return;
    if (error)
        showError(this, error);
    _ocupado = false;
    _pintar();
}

// `ruta` is a server path here, not a local file. `nombre` is the suggested file name without its
// extension.
QCoro::Task<> ExportarSection::_guardarExcel(QString ruta, QString nombre) {
    QPointer<ExportarSection> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    auto descarga = s->api->getBytes(ruta);
    const QByteArray bytes = co_await std::move(descarga);
    if (!self)
        co_return;
    // An absent or empty destination means the save was not completed, and no message is shown.
    auto guardado = platform::saveFile(bytes, nombre, kXlsx, kMimeXlsx);
    const std::optional<QString> destino = co_await std::move(guardado);
    if (self && destino && !destino->isEmpty())
        showOk(this, QStringLiteral("Excel guardado"));
}

QCoro::Task<> ExportarSection::_importar() {
    QPointer<ExportarSection> self(this);
    auto eleccion = platform::pickFile(QStringLiteral("Excel"), {kXlsx});
    const std::optional<QString> ruta = co_await std::move(eleccion);
    if (!self || !ruta || ruta->isEmpty())
        co_return;
    QFile archivo(*ruta);
    const auto refusal = [] { return ArgumentError("El archivo pesa más de 5 MB."); };
    // The size first, and never more than the limit plus one byte read, even for a file that grows.
    if (archivo.size() > kLimiteArchivo)
        throw refusal();
    if (!archivo.open(QIODevice::ReadOnly))
        throw ArgumentError("No se pudo leer el archivo elegido.");
    // Reading at most the limit plus one byte is enough to tell an oversized file apart without
    // loading all of it.
    const QByteArray bytes = archivo.read(kLimiteArchivo + 1);
    if (bytes.size() > kLimiteArchivo)
        throw refusal();
    Services* s = Services::instance();
    if (!s)
        co_return;
    // The whole file travels as base64 inside the JSON body. With `confirmar` false the server
    // answers with a preview.
    Json cuerpo = Json::object();
    cuerpo["archivo"] = bytes.toBase64().toStdString();
    cuerpo["confirmar"] = false;
    auto previa = s->api->post(QStringLiteral("/importar/clientes"), cuerpo, kLimiteImportacion);
    const Json vista = co_await std::move(previa);
    if (!self)
        co_return;
    auto confirmacion = confirmarImportacion(this, vista);
    const bool confirmado = co_await std::move(confirmacion);
    if (!self || !confirmado)
        co_return;
    // The unchanged body is sent again, so the server imports exactly the file whose preview the
    // owner approved.
    cuerpo["confirmar"] = true;
    Json hecho;
    try {
        auto importacion = s->api->post(QStringLiteral("/importar/clientes"), cuerpo, kLimiteImportacion);
        hecho = co_await std::move(importacion);
    } catch (const OfflineException&) {
        // The server may have imported before the answer was lost.
        throw ArgumentError(
            "No se sabe si la importación terminó. Revise la lista de clientes antes de importar "
            "de nuevo.");
    }
    // Sync is started before the `self` check, so it runs even if the section has closed in the
    // meantime.
    if (s->sync)
        s->sync->sync();
    if (!self)
        co_return;
    // A count that is there but is no whole number is never shown as another count.
    const std::int64_t importados = montoOpcional(hecho, "clientes", "importación").value_or(0);
    const std::int64_t creditos = montoOpcional(hecho, "creditos", "importación").value_or(0);
    // For example, 12 imported clients with 3 debts read "12 cliente(s) importados, 3 con deuda".
    // The debt part is left out when there are none.
    QString texto = QString::number(importados) + QStringLiteral(" cliente(s) importados");
    if (creditos >= 1)
        texto += QStringLiteral(", ") + QString::number(creditos) + QStringLiteral(" con deuda");
    showOk(this, texto);
}

// Builds the preview dialog and resolves to true only when the owner presses the import button.
// Cancelling or closing the dialog gives false. A preview whose counts cannot be read throws
// before any dialog is shown.
QCoro::Task<bool> ExportarSection::confirmarImportacion(QWidget* context, Json vista) {
    // The preview is the job's one record: a debt total or a count it tells that cannot be read
    // refuses it (the job shows the error), never "en total $ 0" or another count.
    const char* kVista = "vista de la importación";
    const std::int64_t creditos = montoOpcional(vista, "creditos", kVista).value_or(0);
    const std::int64_t clientes = montoOpcional(vista, "clientes", kVista).value_or(0);
    const std::int64_t omitidos = montoOpcional(vista, "omitidos", kVista).value_or(0);
    const std::int64_t errores = montoOpcional(vista, "errores", kVista).value_or(0);
    // The debt total is read only when the preview reports debts. With no debts it stays 0 and its
    // line is skipped.
    const std::int64_t totalDeuda = creditos > 0 ? montoDe(vista, "totalDeuda", kVista) : 0;
    auto* d = new Dialog(QStringLiteral("Importar clientes"));
    d->setObjectName(QStringLiteral("vistaImportacion"));
    d->setContentWidth(kAnchoVista);
    d->setScrollable(true);
    QVBoxLayout* c = d->content();
    auto linea = [&](const QString& t, TextStyle estilo = TextStyle::BodyMedium, Tone tono = Tone::Normal) {
        auto* l = makeLabel(t, estilo, tono);
        l->setWordWrap(true);
        c->addWidget(l);
        return l;
    };
    linea(QString::number(clientes) + QStringLiteral(" cliente(s) nuevos"), TextStyle::Strong)
        ->setObjectName(QStringLiteral("nuevos"));
    if (creditos > 0)
        linea(QString::number(creditos) + QStringLiteral(" con deuda, en total ") + pesos(totalDeuda));
    QStringList rutas;
    // Entries in "rutasNuevas" that are not strings are skipped, and each name is shortened with
    // `acotarTexto`.
    for (const Json& r : owner::lista(vista, "rutasNuevas"))
        if (r.is_string())
            rutas << acotarTexto(QString::fromStdString(r.get<std::string>()));
    if (!rutas.isEmpty())
        linea(QStringLiteral("Rutas nuevas: ") + rutas.join(QStringLiteral(", ")));
    if (omitidos > 0)
        linea(QString::number(omitidos) + QStringLiteral(" ya existían y se omiten"));
    if (errores > 0)
        linea(QString::number(errores) + QStringLiteral(" fila(s) con errores no se importan"),
              TextStyle::LabelLarge, Tone::Error);
    std::vector<Json> otras;
    // Rows whose `accion` is anything but "crear" are listed, which covers both skipped rows and
    // error rows. A row with no `accion` also counts as another row.
    for (const Json& f : owner::lista(vista, "filas"))
        if (texto(f, "accion").value_or(QString()) != QLatin1String("crear"))
            otras.push_back(f);
    if (!otras.empty()) {
        c->addSpacing(Space::s);
        // At most `kFilasVistaPrevia` rows are drawn. With a limit of 20 and 25 such rows, 20 are
        // shown followed by "… y 5 más".
        for (std::size_t i = 0; i < otras.size() && i < static_cast<std::size_t>(kFilasVistaPrevia); ++i) {
            const Json& f = otras[i];
            const bool error = texto(f, "accion").value_or(QString()) == QLatin1String("error");
            QString nombre = acotarTexto(texto(f, "nombre").value_or(QString()));
            if (nombre.isEmpty())
                nombre = QStringLiteral("(sin nombre)");
            auto* fila =
                new ListRow(QStringLiteral("Fila ") + comoTexto(f, "fila") + QStringLiteral(": ") + nombre,
                            acotarTexto(texto(f, "motivo").value_or(QString())));
            fila->setObjectName(QStringLiteral("filaOmitida"));
            // Error rows get the error glyph and color, and all other rows get the info glyph. The
            // "icono" property records which of the two a row got.
            fila->setLeading(error ? Glyph::error : Glyph::info,
                             error ? &ColorRoles::error : &ColorRoles::onSurfaceVariant);
            fila->setProperty("icono", error ? QStringLiteral("error") : QStringLiteral("info"));
            c->addWidget(fila);
        }
        if (otras.size() > static_cast<std::size_t>(kFilasVistaPrevia))
            linea(QStringLiteral("… y ") + QString::number(otras.size() - kFilasVistaPrevia) +
                  QStringLiteral(" más"))
                ->setObjectName(QStringLiteral("masFilas"));
    }
    // With no new clients the dialog explains why, and the import button below is disabled. Only
    // cancelling is left.
    if (clientes == 0) {
        c->addSpacing(Space::s);
        linea(QStringLiteral("No hay clientes nuevos para importar. Corrija el Excel y vuelva a elegirlo."));
    }
    d->addCancel();
    QPushButton* importar =
        d->addAction(QStringLiteral("Importar ") + QString::number(clientes) + QStringLiteral(" cliente(s)"),
                     ButtonVariant::Filled, [d] { d->accept(true); });
    importar->setObjectName(QStringLiteral("importar"));
    importar->setEnabled(clientes > 0);
    auto modal = showModal(context, d);
    const std::optional<QVariant> r = co_await std::move(modal);
    co_return r && r->toBool();
}

// The range limit is checked before any request is made. Then the metrics and the current user are
// fetched one after the other, and the business name falls back to "Mi negocio" when the user has
// none or it is null.
QCoro::Task<ExportarSection::Pdf> ExportarSection::_pdf(Rango rango) {
    if (dias(rango.desde, rango.hasta) > kMaxDiasPdf)
        throw ArgumentError("El análisis financiero cubre hasta 366 días. Elija un rango más corto.");
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("Ocurrió un error inesperado.");
    auto lectura = s->api->get(QStringLiteral("/metricas?desde=") + rango.desde + QStringLiteral("&hasta=") +
                               rango.hasta);
    const Json metricas = co_await std::move(lectura);
    auto yo = s->api->get(QStringLiteral("/usuarios/yo"));
    const Json usuario = co_await std::move(yo);
    QString negocio = QStringLiteral("Mi negocio");
    if (usuario.is_object() && usuario.contains("negocio") && !usuario["negocio"].is_null())
        negocio = comoTexto(usuario, "negocio");
    // The report is stamped with the local time at which it is generated, not with the end of the
    // range.
    auto informe = informe::informeFinancieroPdf(QDateTime::currentDateTime(), metricas, negocio);
    QByteArray bytes = co_await std::move(informe);
    // The name becomes, for example, "analisis_financiero_2024-01-01_2024-06-30". The caller
    // supplies the extension.
    co_return Pdf{std::move(bytes),
                  QStringLiteral("analisis_financiero_") + rango.desde + u'_' + rango.hasta};
}

QCoro::Task<> ExportarSection::_guardarPdf(Rango rango) {
    QPointer<ExportarSection> self(this);
    auto hecho = _pdf(rango);
    const Pdf pdf = co_await std::move(hecho);
    if (!self)
        co_return;
    auto guardado =
        platform::saveFile(pdf.bytes, pdf.nombre, QStringLiteral("pdf"), QStringLiteral("application/pdf"));
    const std::optional<QString> destino = co_await std::move(guardado);
    if (self && destino && !destino->isEmpty())
        showOk(this, QStringLiteral("PDF guardado"));
}

// The same PDF as `_guardarPdf` is sent to printing. No success message follows; an exception from
// the print call reaches `_trabajo`, which shows it.
QCoro::Task<> ExportarSection::_imprimir(Rango rango) {
    QPointer<ExportarSection> self(this);
    auto hecho = _pdf(rango);
    const Pdf pdf = co_await std::move(hecho);
    if (!self)
        co_return;
    auto impresion = platform::printPdf(pdf.bytes, pdf.nombre);
    co_await std::move(impresion);
}

} // namespace tamarel
