/*
 * Tests the owner's export and import card by swapping the platform file saver, file picker and
 * PDF printer for fakes that record into one shared Plataforma, then pressing the card's buttons
 * against a scripted test server. Each fixture test pushes a screen holding the card, waits for it
 * to show and answers the current-user lookup. Checks wait for the card's busy flag to clear
 * before counting server requests, saved files and snack bar messages. One standalone test checks
 * the static day-count helper, and one drives the static import confirmation panel directly.
 */
#include <QLabel>
#include <QTemporaryFile>

#include "owner_fixture.h"
#include "platform/platform.h"
#include "support/async_test.h"
#include "support/metricas_ejemplo.h"
#include "ui/kit/widgets.h"
#include "ui/owner/exportar_section.h"

namespace tamarel::test {
namespace {

// What the card asked of the platform, answered as each test says.
struct Plataforma {
    // One saveFile call's arguments, kept in call order.
    struct Guardado {
        QByteArray bytes;
        QString nombre, extension, mime;
    };
    // Appended even when the save is cancelled, so a test can still check the bytes and name the
    // owner declined.
    std::vector<Guardado> guardados;
    // When true, saveFile answers nullopt, as a dismissed save dialog would.
    bool cancelarGuardado = false;
    // The path FakePicker hands back; an empty optional stands for no file chosen.
    std::optional<QString> archivo;
    // Bytes and job name of each printPdf call.
    std::vector<std::pair<QByteArray, QString>> impresos;
};

// Records every call, then answers /tmp/<name>.<ext> unless cancelarGuardado is set; for example
// name "plantilla_clientes" and ext "xlsx" give "/tmp/plantilla_clientes.xlsx".
class FakeSaver : public platform::FileSaver {
public:
    // The pointer is not owned; the Plataforma it names must outlive the installed fake.
    explicit FakeSaver(Plataforma* p) : _p(p) {}
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString name, QString ext,
                                                 QString mime) override {
        _p->guardados.push_back({bytes, name, ext, mime});
        if (_p->cancelarGuardado)
            co_return std::nullopt;
        co_return QStringLiteral("/tmp/") + name + u'.' + ext;
    }

private:
    Plataforma* _p;
};
class FakePicker : public platform::FilePicker {
public:
    explicit FakePicker(Plataforma* p) : _p(p) {}
    // Ignores the title and the filters; every call answers whatever archivo holds at that moment.
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override {
        // A copy: the task's result is moved out of what co_return names.
        std::optional<QString> elegido = _p->archivo;
        co_return elegido;
    }

private:
    Plataforma* _p;
};
class FakePrinter : public platform::PdfPrinter {
public:
    explicit FakePrinter(Plataforma* p) : _p(p) {}
    // Always reports success; the tests here only check that nothing was printed.
    QCoro::Task<bool> printPdf(QByteArray pdf, QString job) override {
        _p->impresos.emplace_back(pdf, job);
        co_return true;
    }

private:
    Plataforma* _p;
};

// Both ends count, so a single day gives 1, a leap year from its first to its last day gives 366,
// ending on the next year's first day gives 367, and a start that cannot be read gives 0.
TEST(ExportarDias, RangeLengthFromDayNumbers) {
    struct Caso {
        const char* desde;
        const char* hasta;
        std::int64_t dias;
    };
    for (const Caso& c : std::initializer_list<Caso>{
             {"2024-01-01", "2024-12-31", 366},
             {"2024-01-01", "2025-01-01", 367},
             {"2025-01-01", "2026-01-01", 366},
             {"2026-03-10", "2026-03-10", 1},
             // Across the daylight-saving changes of other zones: whole days, nothing more.
             {"2026-03-01", "2026-03-31", 31},
             {"2026-10-01", "2026-11-30", 61},
             {"no", "2026-03-10", 0},
         })
        EXPECT_EQ(ExportarSection::dias(QString::fromLatin1(c.desde), QString::fromLatin1(c.hasta)), c.dias)
            << c.desde << " " << c.hasta;
}

class ExportarTest : public OwnerTest {
protected:
    // The fakes are installed before the card is built, so every request the card makes reaches
    // them.
    void SetUp() override {
        OwnerTest::SetUp();
        platform::installFileSaver(std::make_unique<FakeSaver>(&plataforma));
        platform::installFilePicker(std::make_unique<FakePicker>(&plataforma));
        platform::installPdfPrinter(std::make_unique<FakePrinter>(&plataforma));
        auto* pantalla = new Screen;
        seccion = new ExportarSection;
        pantalla->body()->addWidget(seccion);
        nav->push(pantalla);
        // ASSERT stops SetUp here, so no test runs against a card that never appeared.
        ASSERT_TRUE(esperarQue([this] { return seccion->isVisible(); }));
        // Answers the current-user lookup with an id and a business name.
        server->route("GET", "/usuarios/yo", [](const Request&) {
            return Response::json({{"id", "u-dueno"}, {"negocio", "Inversiones Ríos"}});
        });
    }
    void TearDown() override {
        platform::resetToDefaults();
        OwnerTest::TearDown();
    }
    // Looks buttons up by objectName; a name the card lacks gives null.
    QPushButton* boton(const char* nombre) const {
        return seccion->findChild<QPushButton*>(QString::fromLatin1(nombre));
    }
    // Tests wait on this before counting requests, since the card clears its busy flag only when a
    // job ends.
    bool libre() const { return !seccion->ocupado(); }
    // A file of `n` bytes to import.
    QString archivoDe(qint64 n) {
        // Every call reuses the same path; Truncate then resize leaves a file of exactly n bytes,
        // the new bytes set to zero.
        const QString ruta = dir.filePath(QStringLiteral("clientes.xlsx"));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(f.resize(n));
        return ruta;
    }

    Plataforma plataforma;
    ExportarSection* seccion = nullptr;
};

// The card opens on the range from the year's start to the fixture's current day; the rapido2 chip
// moves the start back far enough to pass 366 days and shows the warning.
TEST_F(ExportarTest, StartsOnTheYearAndWarnsOverThreeHundredSixtySixDays) {
    EXPECT_EQ(seccion->desde(), QStringLiteral("2026-01-01"));
    EXPECT_EQ(seccion->hasta(), QStringLiteral("2026-03-10"));
    auto* aviso = seccion->findChild<QLabel*>(QStringLiteral("avisoDias"));
    EXPECT_FALSE(aviso->isVisible());
    clic(seccion->findChild<QPushButton*>(QStringLiteral("rapido2")));
    EXPECT_EQ(seccion->desde(), QStringLiteral("2020-01-01"));
    EXPECT_TRUE(aviso->isVisible());
    // The PDF refuses before any request; the export still works for that range.
    clic(boton("imprimir"));
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    EXPECT_TRUE(esperarQue([this] {
        return snacks().contains(
            QStringLiteral("El análisis financiero cubre hasta 366 días. Elija un rango más corto."));
    }));
    // No /metricas request proves the PDF is refused before anything is fetched.
    EXPECT_EQ(server->count("GET", "/metricas"), 0);
    EXPECT_TRUE(plataforma.impresos.empty());
    // The rapido0 chip brings the range back under the limit, which hides the warning.
    clic(seccion->findChild<QPushButton*>(QStringLiteral("rapido0")));
    EXPECT_EQ(seccion->desde(), QStringLiteral("2026-03-01"));
    EXPECT_FALSE(aviso->isVisible());
}

TEST_F(ExportarTest, ExportRunsOnceAndACancelledSaveSaysNothing) {
    server->route("GET", "/exportar/todo", [](const Request&) {
        Response r;
        r.body = "PK-bytes";
        r.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        return r;
    });
    // The 300 ms delay keeps the request in flight long enough to see the busy state, the bar and
    // the disabled button.
    server->delay("GET", "/exportar/todo", std::chrono::milliseconds(300));
    // The owner dismisses the save dialog, so the file is fetched but no success snack should
    // follow.
    plataforma.cancelarGuardado = true;
    clic(boton("exportarTodo"));
    EXPECT_TRUE(seccion->ocupado());
    // A linear progress bar, the thin one, not a tall striped band.
    auto* barra = seccion->findChild<BarraProgreso*>(QStringLiteral("progreso"));
    ASSERT_TRUE(barra);
    EXPECT_TRUE(barra->isVisible());
    EXPECT_EQ(barra->height(), BarraProgreso::kAlto);
    EXPECT_FALSE(boton("exportarTodo")->isEnabled());
    // A second press while the first runs is dropped (through the slot, as the button is disabled).
    QMetaObject::invokeMethod(boton("exportarTodo"), "clicked");
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    EXPECT_EQ(server->count("GET", "/exportar/todo"), 1);
    ASSERT_EQ(plataforma.guardados.size(), 1u);
    EXPECT_EQ(plataforma.guardados[0].bytes, QByteArray("PK-bytes"));
    // The file name is built from the range's two bounds.
    EXPECT_EQ(plataforma.guardados[0].nombre, QStringLiteral("tamarel_2026-01-01_2026-03-10"));
    EXPECT_EQ(plataforma.guardados[0].extension, QStringLiteral("xlsx"));
    const auto r = server->requests("GET", "/exportar/todo");
    EXPECT_EQ(r[0].query, "desde=2026-01-01&hasta=2026-03-10");
    // Gives any late snack a chance to appear before checking that none did.
    vueltas();
    EXPECT_FALSE(snacks().contains(QStringLiteral("Excel guardado")));
    EXPECT_TRUE(snacks().isEmpty());
}

// The export and the import template are saved as the server sent them, and the owner is told.
TEST_F(ExportarTest, ASavedExcelIsAnnounced) {
    struct Caso {
        const char* boton;
        const char* ruta;
        const char* nombre;
    };
    // Each case pairs a button with the route it fetches and the file name it saves under.
    const Caso casos[] = {
        {"exportarTodo", "/exportar/todo", "tamarel_2026-01-01_2026-03-10"},
        {"descargarPlantilla", "/importar/plantilla", "plantilla_clientes"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.boton);
        const std::string contenido = std::string("PK-") + c.nombre;
        server->route("GET", c.ruta, [contenido](const Request&) {
            Response r;
            r.body = contenido;
            r.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
            return r;
        });
        // Cleared so index 0 is always this case's save.
        plataforma.guardados.clear();
        clic(boton(c.boton));
        // Waits for a recorded save as well as for idle, so the check cannot pass before the job
        // has started.
        ASSERT_TRUE(esperarQue([this] { return libre() && !plataforma.guardados.empty(); }));
        EXPECT_EQ(server->count("GET", c.ruta), 1);
        EXPECT_EQ(plataforma.guardados[0].bytes, QByteArray::fromStdString(contenido));
        EXPECT_EQ(plataforma.guardados[0].nombre, QString::fromLatin1(c.nombre));
        EXPECT_EQ(plataforma.guardados[0].extension, QStringLiteral("xlsx"));
        EXPECT_EQ(plataforma.guardados[0].mime,
                  QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Excel guardado")); }));
        // The next case's snack bar is its own, not this one still on screen.
        for (QWidget* w : ventana->findChildren<QWidget*>(QStringLiteral("snack")))
            delete w;
    }
}

TEST_F(ExportarTest, TheReportKeepsTheRangeItStartedWith) {
    responder("GET", "/metricas", metricasEjemplo());
    // The delay keeps the report job running while the chip is pressed.
    server->delay("GET", "/metricas", std::chrono::milliseconds(300));
    clic(boton("guardarPdf"));
    // The chips stay usable during the job and change the card's range, not the job's.
    auto* chip = seccion->findChild<QPushButton*>(QStringLiteral("rapido0"));
    EXPECT_TRUE(chip->isEnabled());
    clic(chip);
    // A long timeout, since the job builds a PDF after the fetch.
    ASSERT_TRUE(esperarQue([this] { return libre(); }, 30000));
    // The request still carries the range the job started with, even though the chip changed the
    // card.
    EXPECT_EQ(server->requests("GET", "/metricas")[0].query, "desde=2026-01-01&hasta=2026-03-10");
    ASSERT_EQ(plataforma.guardados.size(), 1u);
    EXPECT_EQ(plataforma.guardados[0].nombre, QStringLiteral("analisis_financiero_2026-01-01_2026-03-10"));
    EXPECT_EQ(plataforma.guardados[0].mime, QStringLiteral("application/pdf"));
    EXPECT_TRUE(plataforma.guardados[0].bytes.startsWith("%PDF"));
    EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("PDF guardado")); }));
    // The card itself did move to the rapido0 range.
    EXPECT_EQ(seccion->desde(), QStringLiteral("2026-03-01"));
}

// The limit is 5 × 1024 × 1024 = 5242880 bytes; one byte more is refused with a snack and no POST.
TEST_F(ExportarTest, ImportSendsFiveMebibytesAndRefusesOneByteMore) {
    const Json vista = {
        {"clientes", 0}, {"creditos", 0}, {"totalDeuda", 0},       {"rutasNuevas", Json::array()},
        {"omitidos", 0}, {"errores", 0},  {"filas", Json::array()}};
    responder("POST", "/importar/clientes", vista);
    plataforma.archivo = archivoDe(5242881);
    boton("elegirExcel")->click();
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    EXPECT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("El archivo pesa más de 5 MB.")); }));
    EXPECT_EQ(server->count("POST", "/importar/clientes"), 0);

    plataforma.archivo = archivoDe(5242880);
    boton("elegirExcel")->click();
    // A panel appears once the preview answer arrives.
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }, 30000));
    const auto enviados = server->requests("POST", "/importar/clientes");
    ASSERT_EQ(enviados.size(), 1u);
    const Json cuerpo = enviados[0].json();
    // The file travels base64-encoded; decoding gives back all 5242880 bytes, so nothing was cut.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(cuerpo["archivo"].get<std::string>())).size(),
              5242880);
    // The first POST is only a preview.
    EXPECT_EQ(cuerpo["confirmar"], false);
    // Dismissing the preview sends nothing more, so the count stays at one.
    panel()->dismiss();
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    EXPECT_EQ(server->count("POST", "/importar/clientes"), 1);
}

TEST_F(ExportarTest, ConfirmedImportReportsCountsAndALostAnswerIsUnknown) {
    Json vista = {{"clientes", 3}, {"creditos", 2}, {"totalDeuda", 450000},  {"rutasNuevas", {"Norte"}},
                  {"omitidos", 1}, {"errores", 0},  {"filas", Json::array()}};
    // The preview gets the full view; the confirmation gets only the imported counts.
    server->route("POST", "/importar/clientes", [vista](const Request& r) {
        return Response::json(r.json()["confirmar"] == true ? Json{{"clientes", 3}, {"creditos", 2}} : vista);
    });
    plataforma.archivo = archivoDe(1000);
    boton("elegirExcel")->click();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("importar") != nullptr; }, 30000));
    // The button's text takes its count from the preview's clientes, 3.
    EXPECT_EQ(enPanel<QPushButton>("importar")->text(), QStringLiteral("Importar 3 cliente(s)"));
    clic(enPanel<QPushButton>("importar"));
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    EXPECT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("3 cliente(s) importados, 2 con deuda")); }));
    const auto enviados = server->requests("POST", "/importar/clientes");
    ASSERT_EQ(enviados.size(), 2u);
    // The confirmation resends the same encoded file rather than reading it again.
    EXPECT_EQ(enviados[1].json()["archivo"], enviados[0].json()["archivo"]);
    EXPECT_EQ(enviados[1].json()["confirmar"], true);
    // The imported clients reach this device's store with a sync run.
    EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/sync") == 1; }));

    // The confirmation's answer is lost: the owner is told to check before importing again.
    boton("elegirExcel")->click();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("importar") != nullptr; }, 30000));
    // Scripted after the preview has answered, so it is the confirmation whose answer is lost.
    server->script("POST", "/importar/clientes", ScriptedReply::dropped());
    clic(enPanel<QPushButton>("importar"));
    ASSERT_TRUE(esperarQue([this] { return libre(); }));
    // A lost answer is reported as unknown, not as a failure.
    EXPECT_TRUE(esperarQue([this] {
        return snacks().contains(QStringLiteral(
            "No se sabe si la importación terminó. Revise la lista de clientes antes de importar de nuevo."));
    }));
}

// The preview is the job's one record: a debt total or a count that cannot be read refuses it with
// the kit's words, never "en total $ 0" or another count, and nothing is imported. One written with
// a point is that figure.
TEST_F(ExportarTest, APreviewWhoseDebtTotalOrCountCannotBeReadIsRefused) {
    // One preview field to replace or remove, and the line the panel should show if it is
    // accepted.
    struct Caso {
        const char* clave;
        std::optional<Json> valor; // none: the key is missing
        const char* linea;         // none: the preview is refused
    };
    // Only a whole number is read as a count or total: 450000.0 and 3.0 pass, while a fraction, a
    // string, 1e300 or a missing key refuse the preview.
    const Caso casos[] = {
        {"totalDeuda", Json(450000.0), "2 con deuda, en total $\u00A0450.000"},
        {"totalDeuda", Json(2500.5), nullptr},
        {"totalDeuda", Json("450000"), nullptr},
        {"totalDeuda", Json(1e300), nullptr},
        {"totalDeuda", std::nullopt, nullptr},
        {"clientes", Json(3.0), "3 cliente(s) nuevos"},
        {"clientes", Json(2.5), nullptr},
        {"clientes", Json("3"), nullptr},
        {"omitidos", Json("1"), nullptr},
        {"errores", Json(1e300), nullptr},
    };
    plataforma.archivo = archivoDe(1000);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.clave) + " " + (c.valor ? c.valor->dump() : "missing"));
        // Waits for the previous case's snack to clear, so the refusal check sees only this case's
        // message.
        ASSERT_TRUE(esperarQue([this] { return snacks().isEmpty(); }));
        Json vista = {
            {"clientes", 3}, {"creditos", 2}, {"totalDeuda", 450000},  {"rutasNuevas", Json::array()},
            {"omitidos", 0}, {"errores", 0},  {"filas", Json::array()}};
        // Starts from a valid view and changes or removes one key.
        if (c.valor)
            vista[c.clave] = *c.valor;
        else
            vista.erase(c.clave);
        responder("POST", "/importar/clientes", vista);
        // Cleared so the count below holds this case's requests only.
        server->clearRequests();
        boton("elegirExcel")->click();
        if (c.linea) {
            ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("importar") != nullptr; }));
            QStringList textos;
            for (QLabel* l : panel()->findChildren<QLabel*>())
                textos << l->text();
            EXPECT_TRUE(textos.contains(QString::fromUtf8(c.linea))) << textos.join(u'|').toStdString();
            panel()->dismiss();
            ASSERT_TRUE(esperarQue([this] { return libre(); }));
            continue;
        }
        ASSERT_TRUE(esperarQue([this] {
            return snacks().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        }));
        ASSERT_TRUE(esperarQue([this] { return libre(); }));
        EXPECT_EQ(panel(), nullptr);
        // One request means the preview was sent and no confirmation followed.
        EXPECT_EQ(server->count("POST", "/importar/clientes"), 1) << "the preview only";
    }
}

// 151 rows: one to create, one error and 149 omitted, so 150 are left out; the panel lists 100 of
// them and sums up the other 50.
TEST_F(ExportarTest, PreviewListsTheFirstHundredRowsLeftOut) {
    Json filas = Json::array();
    filas.push_back({{"fila", 2}, {"nombre", "Ana"}, {"accion", "crear"}, {"motivo", ""}});
    filas.push_back({{"fila", 3}, {"nombre", ""}, {"accion", "error"}, {"motivo", "Falta el documento"}});
    for (int i = 0; i < 149; ++i)
        filas.push_back(
            {{"fila", i + 4}, {"nombre", "<b>Repetido</b>"}, {"accion", "omitir"}, {"motivo", "Ya existe"}});
    const Json vista = {{"clientes", 0},   {"creditos", 0}, {"totalDeuda", 0}, {"rutasNuevas", Json::array()},
                        {"omitidos", 149}, {"errores", 1},  {"filas", filas}};
    // Starts true, so false afterwards can only come from the panel's answer.
    bool confirmado = true;
    bool listo = false;
    auto tarea = [&]() -> QCoro::Task<> {
        confirmado = co_await ExportarSection::confirmarImportacion(ventana.get(), vista);
        listo = true;
    };
    // Kept in a named variable so the task outlives this statement while the panel is open.
    auto corriendo = tarea();
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
    const auto omitidas = panel()->findChildren<ListRow*>(QStringLiteral("filaOmitida"));
    ASSERT_EQ(omitidas.size(), 100);
    // The left-out rows keep file order: the error row shows the error icon, the omitted rows the
    // info icon.
    EXPECT_EQ(omitidas[0]->property("icono").toString(), QStringLiteral("error"));
    EXPECT_EQ(omitidas[1]->property("icono").toString(), QStringLiteral("info"));
    QStringList textos;
    for (QLabel* l : panel()->findChildren<QLabel*>()) {
        textos << l->text();
        // Every label is plain text, so a name holding markup appears exactly as written.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
    // An empty name is shown as "(sin nombre)".
    EXPECT_TRUE(textos.contains(QStringLiteral("Fila 3: (sin nombre)")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Fila 4: <b>Repetido</b>")));
    EXPECT_TRUE(textos.contains(QStringLiteral("… y 50 más")));
    EXPECT_TRUE(textos.contains(
        QStringLiteral("No hay clientes nuevos para importar. Corrija el Excel y vuelva a elegirlo.")));
    // With no new clients the import button stays disabled, and dismissing the panel answers
    // false.
    EXPECT_FALSE(enPanel<QPushButton>("importar")->isEnabled());
    panel()->dismiss();
    ASSERT_TRUE(esperarQue([&] { return listo; }));
    EXPECT_FALSE(confirmado);
}

} // namespace
} // namespace tamarel::test
