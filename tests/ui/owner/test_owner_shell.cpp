/*
 * Checks the owner's main shell. It covers its pure rules (the midnight reminder windows keyed by
 * Bogotá time, the choice of capital banner, the pages shown when working alone, the page names
 * and icon ink) and then, through a fixture, its behaviour against a stub server with an injected
 * clock. The fixture serves the list of open cash boxes from a lambda under a mutex and sets the
 * shell's clock to its own `ahora`, so a test moves time by assigning `ahora` and calling
 * `tick()`. Later tests cover the reminder dialog's answers, page retention, layout width, banner
 * focus, stale replies and the user menu.
 */
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "owner_fixture.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/login_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// Bogotá is UTC-5, so adding five hours to the UTC time built from h:m gives the instant when
// Bogotá's clock reads h:m. For example, 23:50 Bogotá is 04:50 UTC on the next day.
QDateTime bogota(int h, int m, QDate dia = QDate(2026, 3, 10)) {
    return QDateTime(dia, QTime(h, m), Qt::UTC).addSecs(5 * 3600);
}

TEST(OwnerShellReglas, ReminderWindowAndKeysFollowBogotaTime) {
    struct Caso {
        int h, m;
        const char* clave; // none outside the last hour
        bool tarde;
    };
    // Only the last hour before midnight yields a reminder: 23:00–23:44 gives the "-60" key and
    // 23:45 onwards gives the "-15" key marked late. Both 22:59 and 0:00 give none, and every
    // reminder also carries the day's "-60" key.
    const Caso casos[] = {{22, 59, nullptr, false},         {23, 0, "2026-03-10-60", false},
                          {23, 44, "2026-03-10-60", false}, {23, 45, "2026-03-10-15", true},
                          {23, 50, "2026-03-10-15", true},  {0, 0, nullptr, false}};
    for (const auto& c : casos) {
        const auto r = OwnerShell::recordatorioPara(bogota(c.h, c.m));
        ASSERT_EQ(r.has_value(), c.clave != nullptr) << c.h << ":" << c.m;
        if (!r)
            continue;
        EXPECT_EQ(r->clave.toStdString(), c.clave);
        EXPECT_EQ(r->tarde, c.tarde);
        EXPECT_EQ(r->claveUnaHora, QStringLiteral("2026-03-10-60"));
    }
}

TEST(OwnerShellReglas, BannerShowsOnlyForADefiniteMissingBaseOrAShortfall) {
    using A = OwnerShell::Aviso;
    struct Caso {
        std::optional<Json> capital;
        int pagina;
        std::optional<A> aviso;
    };
    // The banner needs a definite state. A missing capital, a missing or null shortfall, or a
    // "false" string in place of a bool shows nothing. An unconfigured base shows `registrarBase`,
    // except on page 1. A positive shortfall shows `faltante` even when `configurado` is absent.
    const Caso casos[] = {
        {std::nullopt, 2, std::nullopt},
        {Json{{"configurado", false}, {"faltante", 0}}, 2, A::registrarBase},
        {Json{{"configurado", false}}, 1, std::nullopt},
        {Json{{"configurado", true}, {"faltante", 0}}, 0, std::nullopt},
        {Json{{"configurado", true}}, 0, std::nullopt},
        {Json{{"configurado", true}, {"faltante", nullptr}}, 0, std::nullopt},
        {Json{{"configurado", true}, {"faltante", 50000}}, 3, A::faltante},
        {Json{{"faltante", 50000}}, 5, A::faltante},
        {Json{{"configurado", "false"}}, 2, std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(OwnerShell::avisoPara(c.capital, c.pagina), c.aviso)
            << (c.capital ? c.capital->dump() : "none") << " page " << c.pagina;
}

TEST(OwnerShellReglas, WorkingAloneHidesTheCashBoxAndRenamesTheTeam) {
    // Working alone drops page 4 (the cash box) and keeps the other five in order.
    EXPECT_EQ(OwnerShell::visibles(false), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(OwnerShell::visibles(true), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(OwnerShell::nombre(3, false), QStringLiteral("Equipo"));
    EXPECT_EQ(OwnerShell::nombre(3, true), QStringLiteral("Rutas"));
    // An index outside the pages is named like the support page.
    EXPECT_EQ(OwnerShell::nombre(9, false), QStringLiteral("Soporte"));
}

// The ink of a page's icon, drawn alone in black on a clear picture.
double tinta(int index, bool seleccionado) {
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        OwnerShell::pintarIcono(p, QRectF(0, 0, 48, 48), index, seleccionado, Qt::black);
    }

    double suma = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            suma += qAlpha(img.pixel(x, y)) / 255.0;
    return suma;
}

TEST(OwnerShellReglas, EachIconIsOutlinedAndFilledOnlyWhileItsPageIsSelected) {
    uiApp();
    // The insights and support icons are all lines: outlined and filled are the same drawing.
    for (int index = 0; index <= 5; ++index) {
        const double contorno = tinta(index, false);
        const double relleno = tinta(index, true);
        // Outlined ink must exceed half the filled ink. For pages 0 and 5 the two may differ by at
        // most 1%, and every other icon must lose at least 10% of its ink when not selected.
        EXPECT_GT(contorno, relleno * 0.5) << index;
        if (index == 0 || index == 5) {
            EXPECT_LE(contorno, relleno * 1.01) << index;
        } else {
            EXPECT_LT(contorno, relleno * 0.9) << index;
        }
    }
}

// Every page starts with the business not working alone, a configured base with no shortfall, no
// clients, and two open boxes (Ana and Beto).
class ShellTest : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        responder("GET", "/negocio", Json{{"trabajaSolo", false}});
        responder("GET", "/capital", Json{{"configurado", true}, {"faltante", 0}});
        responder("GET", "/clientes", Json::array());
        pendientes =
            Json::array({Json{{"id", "u-1"}, {"nombre", "Ana"}}, Json{{"id", "u-2"}, {"nombre", "Beto"}}});
        server->route("GET", "/cierres/pendientes", [this](const Request&) {
            std::lock_guard lock(mutex);
            return Response::json(pendientes);
        });
        // The clock reads the member on every call, so assigning `ahora` takes effect at the
        // shell's next tick.
        OwnerShell::setReloj([this] { return ahora; });
        // The guided tour has its own tests.
        test::runTask(s->db->setMeta("tutorial_u-dueno", "1"));
    }
    void TearDown() override {
        OwnerShell::setReloj({});
        OwnerTest::TearDown();
    }

    // Waits for the first capital and work-mode replies so each test starts after the shell's
    // initial loads. `_shell` is a QPointer so later waits see the shell's deletion.
    OwnerShell* abrir() {
        auto* shell = new OwnerShell;
        nav->resetTo(shell);
        _shell = shell;
        EXPECT_TRUE(
            esperarQue([shell] { return shell->respuestasCapital() >= 1 && shell->respuestasModo() >= 1; }));
        return shell;
    }
    int pedidosCierre() const { return server->count("GET", "/cierres/pendientes"); }
    Dialog* recordatorio() const { return ventana->findChild<Dialog*>(QStringLiteral("recordatorioCierre")); }
    // Clicks the button whose text matches `boton`, then waits for the dialog to go. After that it
    // also waits for the shell's check to finish, because the answer is acted on after the dialog
    // closes.
    void responderRecordatorio(const QString& boton) {
        ASSERT_TRUE(esperarQue([this] { return recordatorio() && recordatorio()->isVisible(); }));
        for (QPushButton* b : recordatorio()->findChildren<QPushButton*>())
            if (b->text() == boton) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        ASSERT_TRUE(esperarQue([this] { return !recordatorio(); }));
        // The answer is acted on a turn after the dialog closes: the check ends once it has been.
        ASSERT_TRUE(esperarQue([this] { return _shell && !_shell->revisandoCierre(); }));
    }

    // The server's threads read the list: the test changes it under the lock only.
    void ponerPendientes(Json p) {
        std::lock_guard lock(mutex);
        pendientes = std::move(p);
    }

    std::mutex mutex;
    Json pendientes;
    QDateTime ahora = bogota(12, 0);
    QPointer<OwnerShell> _shell;
};

// A first check at 23:50 records the "-60" key along with the "-15" key, so neither window asks
// again: two further ticks leave the pending-boxes request count at 1.
TEST_F(ShellTest, AFirstCheckAt2350ShowsOnlyTheLateReminderAndRecordsBothKeys) {
    ahora = bogota(23, 50);
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([this] { return recordatorio() != nullptr; }));
    QStringList textos;
    for (QLabel* l : recordatorio()->findChildren<QLabel*>())
        textos << l->text();
    EXPECT_TRUE(textos.contains(QStringLiteral("Quedan 15 minutos para medianoche")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Estas cajas de hoy todavía no están cerradas:")));
    EXPECT_TRUE(textos.contains(QStringLiteral("• Ana")));
    EXPECT_EQ(shell->clavesAvisadas(), (QSet<QString>{"2026-03-10-15", "2026-03-10-60"}));
    responderRecordatorio(QStringLiteral("Más tarde"));
    shell->tick();
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 1) << "the same reminder does not come back";
}

// 23:10 records only the "-60" key, and 23:44 is still inside that window, so nothing is
// requested. 23:45 enters the "-15" window, whose key is new, so the list is read and the late
// reminder shows.
TEST_F(ShellTest, TheOneHourReminderDoesNotHideTheLateOne) {
    ahora = bogota(23, 10);
    OwnerShell* shell = abrir();
    responderRecordatorio(QStringLiteral("Más tarde"));
    EXPECT_EQ(shell->clavesAvisadas(), (QSet<QString>{"2026-03-10-60"}));
    ahora = bogota(23, 44);
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 1);
    ahora = bogota(23, 45);
    shell->tick();
    ASSERT_TRUE(esperarQue([this] { return recordatorio() != nullptr; }));
    QStringList textos;
    for (QLabel* l : recordatorio()->findChildren<QLabel*>())
        textos << l->text();
    EXPECT_TRUE(textos.contains(QStringLiteral("Quedan 15 minutos para medianoche")));
    responderRecordatorio(QStringLiteral("Más tarde"));
}

// One open box gives the singular wording. "Ir a la caja" opens page 4 on the box of that
// collector, u-7.
TEST_F(ShellTest, OneOpenBoxUsesTheSingularAndGoingToItOpensThatCollectorsBox) {
    ponerPendientes(Json::array({Json{{"id", "u-7"}, {"nombre", "Carla"}}}));
    ahora = bogota(23, 5);
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([this] { return recordatorio() != nullptr; }));
    QStringList textos;
    for (QLabel* l : recordatorio()->findChildren<QLabel*>())
        textos << l->text();
    EXPECT_TRUE(textos.contains(QStringLiteral("Esta caja de hoy todavía no está cerrada:")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Falta 1 hora para medianoche")));
    responderRecordatorio(QStringLiteral("Ir a la caja"));
    EXPECT_EQ(shell->pagina(), 4);
    EXPECT_EQ(shell->cobradorCaja(), QStringLiteral("u-7"));
}

// At 22:59 and at midnight of the next day nothing is requested. At 23:20 an empty list still
// records its key, so the next tick asks nothing and no dialog appears.
TEST_F(ShellTest, NothingIsAskedOutsideTheLastHourAndAnEmptyListIsNotAskedAgain) {
    ahora = bogota(22, 59);
    OwnerShell* shell = abrir();
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 0);
    ahora = bogota(0, 0, QDate(2026, 3, 11));
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 0);
    ponerPendientes(Json::array());
    ahora = bogota(23, 20);
    shell->tick();
    ASSERT_TRUE(esperarQue([shell] { return shell->clavesAvisadas().size() == 1; }));
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 1);
    EXPECT_FALSE(recordatorio());
}

// The server fails the first read with 500, which records no key. The next tick reads again, gets
// the two-name list and shows the dialog.
TEST_F(ShellTest, AFailedReminderReadRecordsNoKeySoTheNextTickAsksAgain) {
    ahora = bogota(23, 20);
    server->script("GET", "/cierres/pendientes", ScriptedReply::error(500, "fallo", "Falló."));
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([this, shell] { return pedidosCierre() == 1 && !shell->revisandoCierre(); }));
    EXPECT_TRUE(shell->clavesAvisadas().isEmpty());
    shell->tick();
    EXPECT_TRUE(esperarQue([this] { return recordatorio() != nullptr; }));
    EXPECT_EQ(pedidosCierre(), 2);
    responderRecordatorio(QStringLiteral("Más tarde"));
}

// A reminder answered at 23:30 leaves the count at 1. Switching to working alone moves off page 4,
// removes its destination and renames page 3. The 23:50 tick then makes no second request, and the
// test restores the mode at the end.
TEST_F(ShellTest, WorkingAloneAsksNoReminderAndLeavesTheCashBoxPage) {
    ahora = bogota(23, 30);
    responder("GET", "/negocio", Json{{"trabajaSolo", false}});
    OwnerShell* shell = abrir();
    responderRecordatorio(QStringLiteral("Ir a la caja"));
    ASSERT_EQ(shell->pagina(), 4);
    s->trabajaSolo.set(true);
    EXPECT_EQ(shell->pagina(), 0);
    EXPECT_FALSE(shell->findChild<QWidget*>(QStringLiteral("destino-4")));
    ASSERT_TRUE(shell->findChild<QAbstractButton*>(QStringLiteral("destino-3")));
    EXPECT_EQ(shell->findChild<QAbstractButton*>(QStringLiteral("destino-3"))->text(),
              QStringLiteral("Rutas"));
    ahora = bogota(23, 50);
    shell->tick();
    vueltas();
    EXPECT_EQ(pedidosCierre(), 1);
    s->trabajaSolo.set(false);
}

// Pages pushed over the shell (a credit, then its edit form) would hide the cash box: they close.
TEST_F(ShellTest, GoingToTheCashBoxFromAPushedPageShowsTheShellOnTop) {
    // The shell plus two pushed credit screens make depth 3. Going to the cash box pops back to
    // the shell alone.
    responder("GET", "/creditos/k-1", Json::object());
    OwnerShell* shell = abrir();
    shell->ir(2);
    nav->open(new CreditoAdminScreen(QStringLiteral("k-1")));
    nav->open(new CreditoAdminScreen(QStringLiteral("k-1")));
    ASSERT_EQ(nav->depth(), 3);
    ahora = bogota(23, 30);
    shell->tick();
    responderRecordatorio(QStringLiteral("Ir a la caja"));
    EXPECT_EQ(nav->top(), shell);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(shell->pagina(), 4);
    EXPECT_TRUE(shell->isVisible());
}

TEST_F(ShellTest, GoingToTheCashBoxClosesTheDialogAnotherPageLeftOpen) {
    OwnerShell* shell = abrir();
    struct Pregunta {
        bool respondida = false;
        std::optional<QString> ruta;
    };
    auto pregunta = std::make_shared<Pregunta>();
    // A coroutine holds a text question open on the current page and records whether it answered
    // and what it returned; no value means cancelled.
    [](QWidget* pagina, std::shared_ptr<Pregunta> p) -> QCoro::Task<> {
        auto abierta = askText(pagina, QStringLiteral("Nombre"), QStringLiteral("Nueva ruta"));
        p->ruta = co_await std::move(abierta);
        p->respondida = true;
    }(shell->paginaActual(), pregunta);
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
    ahora = bogota(23, 30);
    shell->tick();
    responderRecordatorio(QStringLiteral("Ir a la caja"));
    EXPECT_EQ(shell->pagina(), 4);
    ASSERT_TRUE(esperarQue([pregunta] { return pregunta->respondida; }));
    EXPECT_FALSE(pregunta->ruta.has_value()) << "the question closes as cancelled";
    EXPECT_FALSE(panel());
}

// A dialog already sending is not closed: its answer is seen (the confirmation and the reload of
// the page that opened it, or the refusal) before the cash box shows, and then it goes.
TEST_F(ShellTest, GoingToTheCashBoxLetsASendingDialogEndWithItsAnswerFirst) {
    struct Caso {
        const char* nombre;
        Response respuesta;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"accepted", Response::json(Json::object(), 201), "Pago registrado"},
        {"refused", Response::error(409, "supera-saldo", "El pago supera el saldo pendiente."),
         "El pago supera el saldo pendiente."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ahora = bogota(12, 0);
        OwnerShell* shell = abrir();
        auto suelto = std::make_shared<std::atomic<bool>>(false);
        // The stub holds each payment POST for up to 6000 × 10 ms (about 60 s) or until `suelto`
        // is set. This keeps the dialog sending while the reminder is answered.
        server->route("POST", "/pagos", [suelto, r = c.respuesta](const Request&) {
            for (int i = 0; i < 6000 && !*suelto; ++i)
                std::this_thread::sleep_for(10ms);
            return r;
        });
        struct Fin {
            bool confirmado = false;
            bool terminado = false;
            int paginaAlConfirmar = -1;
        };
        auto fin = std::make_shared<Fin>();
        QPointer<OwnerShell> sh(shell);
        // The dialog's confirm action posts to /pagos. If the dialog reports success, the
        // coroutine records the shell's page at that moment and shows the confirmation snack, so
        // the order of confirmation and cash box can be checked.
        [](QWidget* pagina, QPointer<OwnerShell> sh, std::shared_ptr<Fin> fin) -> QCoro::Task<> {
            auto* d = new owner::DialogoEnvio(QStringLiteral("Registrar pago en oficina"),
                                              QStringLiteral("dialogoPago"));
            d->confirmar(QStringLiteral("Registrar"), ButtonVariant::Filled, [] {
                return [](Services* s) -> QCoro::Task<> {
                    auto envio = s->api->post(QStringLiteral("/pagos"), Json::object());
                    co_await std::move(envio);
                }(Services::instance());
            });
            auto abierto = owner::dialogoEnviado(pagina, d);
            if (co_await std::move(abierto)) {
                fin->confirmado = true;
                fin->paginaAlConfirmar = sh ? sh->pagina() : -1;
                showOk(pagina, QStringLiteral("Pago registrado"));
            }
            fin->terminado = true;
        }(shell->paginaActual(), sh, fin);
        ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("confirmar") != nullptr; }));
        clic(enPanel<QPushButton>("confirmar"));
        ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/pagos") == 1; }));
        ahora = bogota(23, 30);
        shell->tick();
        ASSERT_TRUE(esperarQue([this] { return recordatorio() && recordatorio()->isVisible(); }));
        for (QPushButton* b : recordatorio()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Ir a la caja"))
                clic(b);
        vueltas();
        // While the POST is held, the shell must not switch to page 4 and the sending dialog must
        // still exist.
        EXPECT_NE(shell->pagina(), 4) << "the cash box waits for the answer";
        EXPECT_TRUE(ventana->findChild<owner::DialogoEnvio*>(QStringLiteral("dialogoPago")));
        *suelto = true;
        ASSERT_TRUE(esperarQue([shell] { return shell->pagina() == 4 && !shell->revisandoCierre(); }));
        EXPECT_TRUE(esperarQue([&] { return snacks().contains(QString::fromUtf8(c.mensaje)); }));
        EXPECT_TRUE(esperarQue([fin] { return fin->terminado; }));
        // A 201 confirms and a 409 does not. When confirmed, the confirmation came before the cash
        // box showed.
        EXPECT_EQ(fin->confirmado, c.respuesta.status < 400);
        if (fin->confirmado) {
            EXPECT_NE(fin->paginaAlConfirmar, 4) << "confirmed before the cash box showed";
        }
        EXPECT_TRUE(esperarQue([this] { return !panel(); }));
        // The next case waits for exactly one payment POST, so this case's requests are cleared.
        server->clearRequests();
    }
}

// The client list is put in selection mode. None of the actions below may rebuild the page; checks
// are through a QPointer that goes null if the page is deleted. Only choosing another page (3)
// builds afresh and deletes it.
TEST_F(ShellTest, ThePageShownKeepsItsStateWhenChosenAgainOrTheWorkModeComes) {
    OwnerShell* shell = abrir();
    shell->ir(2);
    QPointer<ClientesScreen> clientes = qobject_cast<ClientesScreen*>(shell->paginaActual());
    ASSERT_TRUE(clientes);
    clientes->cambiarModo(true);
    struct Caso {
        const char* nombre;
        std::function<void()> accion;
    };
    const Caso casos[] = {
        {"the same page chosen", [shell] { shell->ir(2); }},
        {"its destination clicked",
         [this, shell] { clic(shell->findChild<QAbstractButton*>(QStringLiteral("destino-2"))); }},
        {"the work mode learned", [this] { s->trabajaSolo.set(true); }},
        {"the work mode learned back", [this] { s->trabajaSolo.set(false); }},
        {"a capital state read", [this, shell] {
             responder("GET", "/capital", Json{{"configurado", false}});
             test::runTask(shell->revisarCapital());
         }}};
    for (const Caso& c : casos) {
        c.accion();
        vueltas();
        ASSERT_TRUE(clientes) << c.nombre;
        EXPECT_EQ(shell->paginaActual(), clientes.data()) << c.nombre;
        EXPECT_TRUE(clientes->seleccionando()) << c.nombre;
    }
    shell->ir(3);
    EXPECT_TRUE(esperarQue([&] { return !clientes; })) << "another page is built afresh";
}

TEST_F(ShellTest, AnIndexOutsideThePagesShowsSupportWithNothingSelected) {
    OwnerShell* shell = abrir();
    // Indexes -1, 6 and 9 all show the support screen with no destination checked. Choosing 5
    // explicitly does check support's destination.
    for (int index : {-1, 6, 9}) {
        shell->ir(index);
        EXPECT_EQ(shell->paginaActual()->objectName(), QStringLiteral("soporteScreen")) << index;
        EXPECT_EQ(shell->appBar()->title(), QStringLiteral("Soporte")) << index;
        for (auto* d : shell->findChildren<QAbstractButton*>()) {
            if (d->objectName().startsWith(QLatin1String("destino-"))) {
                EXPECT_FALSE(d->isChecked()) << index << " " << d->objectName().toStdString();
            }
        }
    }
    shell->ir(5);
    EXPECT_TRUE(shell->findChild<QAbstractButton*>(QStringLiteral("destino-5"))->isChecked());
}

TEST_F(ShellTest, TheLayoutSwitchesToTheRailAt760) {
    OwnerShell* shell = abrir();
    // 759 pixels shows the bottom bar and 760 or more shows the rail. The wait lets the resize
    // reach the shell before the checks.
    for (const auto& [ancho, riel] : {std::pair{759, false}, std::pair{760, true}, std::pair{1200, true}}) {
        ventana->resize(ancho, 700);
        ASSERT_TRUE(esperarQue([shell, ancho = ancho] { return shell->width() == ancho; }));
        EXPECT_EQ(shell->enRiel(), riel) << ancho;
        EXPECT_EQ(shell->findChild<QWidget*>(QStringLiteral("riel"))->isVisible(), riel) << ancho;
        EXPECT_EQ(shell->findChild<QWidget*>(QStringLiteral("barraInferior"))->isVisible(), !riel) << ancho;
    }
}

TEST_F(ShellTest, BannerLeadsToTheCapitalPageWhereItIsNotShown) {
    // A shortfall of 231000 is shown as "$ 231.000" with a non-breaking space. The banner's button
    // leads to page 1, which shows no banner.
    responder("GET", "/capital", Json{{"configurado", true}, {"faltante", 231000}});
    OwnerShell* shell = abrir();
    shell->ir(2);
    auto* texto = shell->findChild<QLabel*>(QStringLiteral("textoAviso"));
    ASSERT_TRUE(texto);
    EXPECT_EQ(texto->text(),
              QStringLiteral("Los préstamos superaron la base en $\u00A0231.000. Agregue lo que falta."));
    clic(shell->findChild<QPushButton*>(QStringLiteral("botonAviso")));
    EXPECT_EQ(shell->pagina(), 1);
    EXPECT_FALSE(shell->findChild<QWidget*>(QStringLiteral("avisoCapital")));
}

// Enter on a destination opens its page, and the keyboard stays on that destination, which the rail
// makes anew; the banner's button, made anew at every capital read, keeps it too.
TEST_F(ShellTest, TheKeyboardStaysOnARebuiltDestinationOrBannerButton) {
    // After Enter the rail is rebuilt, yet focus must land on the new "destino-3". A capital read
    // rebuilds the banner, yet focus must stay on its button.
    responder("GET", "/capital", Json{{"configurado", true}, {"faltante", 231000}});
    OwnerShell* shell = abrir();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    shell->ir(2);
    auto* riel = shell->findChild<QWidget*>(QStringLiteral("riel"));
    ASSERT_TRUE(riel && riel->isVisible());
    auto* destino = riel->findChild<QAbstractButton*>(QStringLiteral("destino-3"));
    ASSERT_TRUE(destino);
    ASSERT_TRUE(esperarQue([&] { return destino->isVisible(); }));
    destino->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(destino->hasFocus());
    QTest::keyClick(destino, Qt::Key_Return);
    EXPECT_EQ(shell->pagina(), 3);
    EXPECT_TRUE(esperarQue([] {
        return QApplication::focusWidget() &&
               QApplication::focusWidget()->objectName() == QLatin1String("destino-3");
    }));

    auto* boton = shell->findChild<QPushButton*>(QStringLiteral("botonAviso"));
    ASSERT_TRUE(boton);
    ASSERT_TRUE(esperarQue([&] { return boton->isVisible(); }));
    boton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(boton->hasFocus());
    test::runTask(shell->revisarCapital());
    EXPECT_TRUE(esperarQue([] {
        return QApplication::focusWidget() &&
               QApplication::focusWidget()->objectName() == QLatin1String("botonAviso");
    }));
}

// A shortfall that is there but cannot be read is no "no shortfall": like a failed read, the reply
// leaves the last known state and its banner.
TEST_F(ShellTest, AShortfallThatCannotBeReadKeepsTheLastKnownBanner) {
    // 231000.0 is a whole number stored as a float, and it is read as the shortfall.
    responder("GET", "/capital", Json{{"configurado", true}, {"faltante", 231000.0}});
    OwnerShell* shell = abrir();
    shell->ir(2);
    const QString aviso =
        QStringLiteral("Los préstamos superaron la base en $\u00A0231.000. Agregue lo que falta.");
    auto texto = [shell] {
        auto* l = shell->findChild<QLabel*>(QStringLiteral("textoAviso"));
        return l ? l->text() : QString();
    };
    EXPECT_EQ(texto(), aviso);
    // Each bad value is a reply that arrives: a fraction, a string, 1e300, and 2^63, one past the
    // int64 maximum. None may change the stored capital or the banner.
    for (const Json& malo : {Json(2500.5), Json("4 000"), Json(1e300), Json::parse("9223372036854775808")}) {
        SCOPED_TRACE(malo.dump());
        responder("GET", "/capital", Json{{"configurado", true}, {"faltante", malo}});
        const int antes = shell->respuestasCapital();
        ejecutar(shell, shell->revisarCapital());
        ASSERT_TRUE(esperarQue([&] { return shell->respuestasCapital() == antes + 1; }));
        vueltas();
        EXPECT_EQ(texto(), aviso);
        EXPECT_EQ((*shell->capital())["faltante"], 231000.0);
    }
}

TEST_F(ShellTest, AStaleCapitalReplyIsDropped) {
    OwnerShell* shell = abrir();
    // The first read is held 1 s and says there is a shortfall of 9000; the second answers at once
    // with no base. After the initial read, three replies arrive, and the late one must not
    // overwrite the newer state.
    server->script("GET", "/capital",
                   ScriptedReply::delayed(1000ms, Json{{"configurado", true}, {"faltante", 9000}}));
    server->script("GET", "/capital", ScriptedReply::json(Json{{"configurado", false}}));
    ejecutar(shell, shell->revisarCapital());
    ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/capital") == 2; }));
    ejecutar(shell, shell->revisarCapital());
    ASSERT_TRUE(esperarQue([shell] { return shell->respuestasCapital() == 3; }));
    EXPECT_EQ(OwnerShell::avisoPara(shell->capital(), 2), OwnerShell::Aviso::registrarBase);
}

TEST_F(ShellTest, ALateWorkModeReplyDoesNotUndoTheOwnersChoice) {
    OwnerShell* shell = abrir();
    // The mode reply is delayed 1 s while the owner switches to working alone. That later reply of
    // false must not undo the choice, and the test restores the mode afterwards.
    server->script("GET", "/negocio", ScriptedReply::delayed(1000ms, Json{{"trabajaSolo", false}}));
    ejecutar(shell, shell->cargarModo());
    ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/negocio") == 2; }));
    s->trabajaSolo.set(true); // chosen in the settings meanwhile
    ASSERT_TRUE(esperarQue([shell] { return shell->respuestasModo() == 2; }));
    vueltas();
    EXPECT_TRUE(s->trabajaSolo.value());
    s->trabajaSolo.set(false);
}

TEST_F(ShellTest, EveryFourthTickReadsTheCapital) {
    OwnerShell* shell = abrir();
    const int antes = server->count("GET", "/capital");
    // Ticks 1–3 read no capital; the fourth reads it once.
    for (int i = 0; i < 3; ++i)
        shell->tick();
    vueltas();
    EXPECT_EQ(server->count("GET", "/capital"), antes);
    shell->tick();
    EXPECT_TRUE(esperarQue([&] { return server->count("GET", "/capital") == antes + 1; }));
}

TEST_F(ShellTest, UserMenuNamesTheUserAndSignsOut) {
    OwnerShell* shell = abrir();
    // The first entry shows user and role separated by " · " and cannot be chosen. Signing out
    // leaves only the login screen and clears the user.
    EXPECT_EQ(entradas(shell->menuUsuario()),
              (QStringList{"dueno · dueño", "Configuración", "Cerrar sesión"}));
    EXPECT_FALSE(shell->menuUsuario()->actions().front()->isEnabled());
    ASSERT_TRUE(elegir(shell->menuUsuario(), QStringLiteral("Cerrar sesión")));
    EXPECT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(ShellTest, TheUserMenuBoundsTheSessionsTexts) {
    s->usuario->usuario = QString(300'000, u'u');
    s->usuario->rol = QString(300'000, u'R');
    OwnerShell* shell = abrir();
    const QString quien = shell->menuUsuario()->actions().front()->text();
    // 300000-character user and role texts are cut, leaving room for both at their bound plus the
    // three-character separator.
    EXPECT_LE(quien.size(), 2 * kTextoMostradoMaximo + 3);
    EXPECT_TRUE(quien.startsWith(QStringLiteral("uuuu"))) << quien.left(20).toStdString();
}

} // namespace
