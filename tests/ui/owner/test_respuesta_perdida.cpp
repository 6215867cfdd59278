// Writes whose reply is lost after the demo business stored them: the request reaches the server,
// the server keeps it, and the answer comes only after the client has given up on it.
#include "support/async_test.h"
#include <QLabel>
#include <QLineEdit>

#include "camino_fixture.h"
#include "data/api/api_client.h"
#include "ui/kit/desglose.h"
#include "ui/kit/format.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/equipo_screen.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// The client gives up after this; the server answers a lost reply after twice as long.
constexpr auto kLimite = 1500ms;
constexpr auto kTarde = 3000ms;

class RespuestaPerdida : public CaminoTest {
public:
    // fijarTarde runs before the base setup, and the client is swapped only after that setup has
    // built the registry.
    void SetUp() override {
        fijarTarde();
        CaminoTest::SetUp();
        // A client with a short limit, so that a lost reply is seen within the test. The one the
        // registry built stays alive: the sync service holds it.
        _propio = std::move(s->api);
        s->api = std::make_unique<ApiClient>(std::make_shared<platform::MemorySecureStorage>(),
                                             server.baseUrlQ(), ApiClient::Limits{kLimite, kLimite});
        // The logged-in user comes from the new client, so every request in the test goes through
        // its short limits.
        s->usuario = test::runTask(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
    }
    void TearDown() override {
        // The window goes first. Then the registry's own client is put back, before the base
        // teardown runs.
        ventana.reset();
        s->api = std::move(_propio);
        CaminoTest::TearDown();
    }

    // Counts the rows of one demo table, picked by member pointer, while holding the business
    // mutex.
    std::size_t filas(devserver::Tabla devserver::Negocio::*tabla) const {
        std::lock_guard lock(negocio->mutex);
        return ((*negocio).*tabla).filas().size();
    }
    // Copies the record while the lock is held, so the caller never reads the table after the lock
    // is released.
    std::optional<Json> registro(devserver::Tabla devserver::Negocio::*tabla, const std::string& id) const {
        std::lock_guard lock(negocio->mutex);
        const Json* r = ((*negocio).*tabla).find(id);
        return r ? std::optional<Json>(*r) : std::nullopt;
    }

    // The first visible dialog, or null. The tests read null as "the dialog has closed".
    ModalPanel* panel() const {
        for (ModalPanel* p : ventana->findChildren<ModalPanel*>())
            if (p->isVisible())
                return p;
        return nullptr;
    }
    // In the dialog on top, or else in the page on top.
    template <class T> T* buscar(const char* nombre) const {
        // Searches the open dialog when there is one, and the top page otherwise.
        QWidget* donde = panel() ? static_cast<QWidget*>(panel()) : static_cast<QWidget*>(nav->top());
        return donde ? donde->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }
    // Matches buttons by their visible text, and only inside the open dialog. With no dialog it
    // returns null.
    QPushButton* botonConTexto(const QString& texto) const {
        ModalPanel* p = panel();
        for (QPushButton* b : p ? p->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (b->text() == texto)
                return b;
        return nullptr;
    }
    // Gathers the label texts of every widget whose kitRole property is "snack", anywhere in the
    // window.
    QStringList snacks() const {
        QStringList t;
        for (QWidget* w : ventana->findChildren<QWidget*>())
            if (w->property("kitRole").toString() == QLatin1String("snack"))
                for (QLabel* l : w->findChildren<QLabel*>())
                    t << l->text();
        return t;
    }
    // Matches by substring, so a message only has to contain the text.
    bool dijo(const QString& texto) const { return snacks().filter(texto).size() > 0; }
    // Types as the owner does: everything selected, then the new text.
    static void teclear(TextField* campo, const QString& texto) {
        // Ctrl+A selects everything, so the typed text replaces the old one. On a read-only field
        // the text stays as it was.
        campo->edit()->setFocus();
        QTest::keyClick(campo->edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(campo->edit(), texto);
    }
    // How many times the page's route was read. A rise shows the page fetched its data again.
    int lecturas(const std::string& ruta) const { return server.count("GET", ruta); }

    template <class T> T* abrirPagina(T* pagina) {
        nav->open(pagina);
        return pagina;
    }
    Json clienteDemo(const std::string& id) const {
        for (const Json& c : test::runTask(s->api->getList(QStringLiteral("/clientes"))))
            if (c.value("id", "") == id)
                return c;
        ADD_FAILURE() << "no client " << id;
        return Json::object();
    }

private:
    std::unique_ptr<ApiClient> _propio;
};

using Tabla = devserver::Tabla devserver::Negocio::*;

// One write whose id the program makes, from the page that offers it.
struct Escritura {
    // nombre labels the trace of each case.
    const char* nombre;
    const char* ruta;    // the POST whose reply is lost
    Tabla tabla;         // where the demo business keeps the record
    const char* lectura; // a GET of the page, counted to see it read again
    // Opens the page, waits for it, and opens the dialog or form.
    std::function<void(RespuestaPerdida&)> abrir;
    const char* campo;    // a field the body is built from
    const char* primero;  // typed before the first send
    const char* editado;  // typed after the reply was lost
    const char* enviar;   // the button that sends
    const char* pregunta; // the text of the question's button after it, if there is one
    // A text no confirmation may show: the edited figure, as the confirmation would name it on
    // the page that opened the write.
    std::function<QString(QWidget* pagina)> prohibido;
    // The record the server kept with the first figure, as the page read again shows it.
    std::function<bool(QWidget* pagina, const std::string& id)> muestra;
};

// Adds the shared steps of the write cases: one send whose reply is lost, and pressing the send
// action.
class RespuestaPerdidaEscrituras : public RespuestaPerdida {
protected:
    // Sends once with the first figure and loses its reply; gives the id it was sent with.
    std::string enviarYPerder(const Escritura& e, std::size_t& antes) {
        // After the page opens, the field must be visible before the first figure is typed.
        e.abrir(*this);
        TextField* campo = nullptr;
        EXPECT_TRUE(esperarQue([&] { return (campo = buscar<TextField>(e.campo)) && campo->isVisible(); }));
        // Returns an empty id. The callers assert that the id is not empty, so the case stops
        // there.
        if (!campo)
            return {};
        campo->setText(QString::fromUtf8(e.primero));
        // The row count is taken before the send, so the check after it can expect exactly one
        // more row.
        antes = filas(e.tabla);
        // From here on, the server stores each POST to this route but answers only after kTarde,
        // which is longer than the client waits.
        server.loseReplies("POST", e.ruta, kTarde);
        pulsar(e);
        // Exactly one POST must have reached the server.
        EXPECT_TRUE(esperarQue([&] { return server.count("POST", e.ruta) == 1; }));
        // The action is back once the client has given up on the answer.
        EXPECT_TRUE(esperarQue([&] {
            QPushButton* b = buscar<QPushButton>(e.enviar);
            return b && b->isEnabled();
        }));
        // The reply was lost, but the record exists, so any retry would be a duplicate unless the
        // same id is sent again.
        EXPECT_EQ(filas(e.tabla), antes + 1) << "the server stored it";
        const auto envios = server.requests("POST", e.ruta);
        // The id comes from the first body the client sent, because the program makes these ids
        // itself.
        return envios.empty() ? std::string() : envios[0].json().value("id", "");
    }
    // Waits until the send action is enabled, then presses it. When the case has a confirmation
    // question, it also presses the question's button, found by its text.
    void pulsar(const Escritura& e) {
        QPushButton* boton = nullptr;
        ASSERT_TRUE(
            esperarQue([&] { return (boton = buscar<QPushButton>(e.enviar)) && boton->isEnabled(); }));
        QTest::mouseClick(boton, Qt::LeftButton);
        if (e.pregunta) {
            ASSERT_TRUE(esperarQue([&] { return botonConTexto(QString::fromUtf8(e.pregunta)) != nullptr; }));
            QTest::mouseClick(botonConTexto(QString::fromUtf8(e.pregunta)), Qt::LeftButton);
        }
    }
};

// Lists the writes whose ids the program makes, one entry per page that offers one.
std::vector<Escritura> escrituras() {
    using N = devserver::Negocio;
    // Each capital action opens a fresh CapitalScreen and waits for its data. A salary pays the
    // first row of "sueldos"; any other action names a movement kind.
    auto capital = [](const char* accion) {
        return [accion](RespuestaPerdida& t) {
            auto* c = t.abrirPagina(new CapitalScreen);
            ASSERT_TRUE(esperarQue([c] { return c->datos().has_value(); }));
            const QString a = QString::fromLatin1(accion);
            if (a == QLatin1String("sueldo")) {
                ejecutar(c, c->pagarSueldo((*c->datos())["sueldos"][0]));
            } else if (a == QLatin1String("cierre")) {
                ejecutar(c, c->hacerCierre());
            } else {
                ejecutar(c, c->movimiento(a));
            }
        };
    };
    // Finds the kept movement by id. Either sign of the amount counts as a match, so withdrawals
    // and salaries match whichever sign they are stored with.
    auto enHistorial = [](std::int64_t monto) {
        return [monto](QWidget* p, const std::string& id) {
            auto* c = qobject_cast<CapitalScreen*>(p);
            if (!c || !c->datos())
                return false;
            for (const Json& m : (*c->datos())["historial"])
                if (m.value("id", "") == id)
                    return m.value("monto", std::int64_t{0}) == monto ||
                           m.value("monto", std::int64_t{0}) == -monto;
            return false;
        };
    };
    // The forbidden text is the edited amount, formatted as pesos the way the confirmation would
    // show it.
    auto figura = [](std::int64_t monto) { return [monto](QWidget*) { return pesos(monto); }; };
    return {
        {"Agregar base", "/capital/movimientos", &N::capitalMovs, "/capital", capital("aporte"), "valor",
         "500000", "5000000", "confirmar", nullptr, figura(5000000), enHistorial(500000)},
        {"Retirar", "/capital/movimientos", &N::capitalMovs, "/capital", capital("retiro"), "valor", "20000",
         "30000", "confirmar", nullptr, figura(30000), enHistorial(20000)},
        {"sueldo", "/sueldos", &N::capitalMovs, "/capital", capital("sueldo"), "valor", "120000", "130000",
         "confirmar", nullptr, figura(130000), enHistorial(120000)},
        {"cierre del dueño", "/capital/cierres", &N::cierresDueno, "/capital/cierre", capital("cierre"),
         "efectivo", "1000000", "2000000", "guardarCierre", nullptr,
         [](QWidget* p) {
             // For a closing, the forbidden text is the result line for the edited count: 2000000
             // minus the expected amount shown on the page.
             auto* c = qobject_cast<CapitalScreen*>(p);
             const std::int64_t esperado = c && c->datos() ? (*c->datos())["cierre"].value("esperado", 0) : 0;
             return resultadoCierre(2000000 - esperado, true);
         },
         [](QWidget* p, const std::string& id) {
             auto* c = qobject_cast<CapitalScreen*>(p);
             if (!c || !c->datos())
                 return false;
             // The kept closing must have the first count, 1000000, not the edited one.
             for (const Json& k : (*c->datos())["cierre"]["cierres"])
                 if (k.value("id", "") == id)
                     return k.value("contado", std::int64_t{0}) == 1000000;
             return false;
         }},
        {"pago en oficina", "/pagos", &N::pagos, "/creditos/k-02",
         [](RespuestaPerdida& t) {
             // Opens credit k-02 and waits for it to load before pressing the office-payment
             // button.
             auto* c = t.abrirPagina(new CreditoAdminScreen(QStringLiteral("k-02")));
             ASSERT_TRUE(esperarQue([c] { return c->credito() != nullptr; }));
             QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("pagoOficina")), Qt::LeftButton);
         },
         "monto", "15000", "25000", "registrar", nullptr, figura(25000),
         [](QWidget* p, const std::string& id) {
             auto* c = qobject_cast<CreditoAdminScreen*>(p);
             if (!c || !c->credito())
                 return false;
             for (const Json& pago : (*c->credito())["pagos"])
                 if (pago.value("id", "") == id)
                     return pago.value("monto", std::int64_t{0}) == 15000;
             return false;
         }},
        {"crédito nuevo", "/creditos", &N::creditos, "/creditos",
         [](RespuestaPerdida& t) {
             // The row of credit k-02 shows that client c-02's page has loaded before a new credit
             // is started.
             auto* c = t.abrirPagina(new ClienteDetalleScreen(t.clienteDemo("c-02")));
             ASSERT_TRUE(esperarQue([c] { return filaDe(c, "creditos", QStringLiteral("k-02")).isValid(); }));
             QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("nuevoCredito")), Qt::LeftButton);
         },
         "capital", "100000", "200000", "principal", "Crear crédito", figura(200000),
         [](QWidget* p, const std::string& id) {
             return qobject_cast<ClienteDetalleScreen*>(p) &&
                    filaDe(p, "creditos", QString::fromStdString(id)).isValid();
         }},
        {"cliente nuevo", "/clientes", &N::clientes, "/clientes",
         [](RespuestaPerdida& t) {
             // Waits for the row of client c-02 as a sign that the list has loaded, then presses
             // the floating button.
             auto* c = t.abrirPagina(new ClientesScreen);
             ASSERT_TRUE(esperarQue([c] { return filaDe(c, "clientes", QStringLiteral("c-02")).isValid(); }));
             QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("botonFlotante")), Qt::LeftButton);
         },
         "nombre", "Marta Ruiz", "Marta Ruiz Gomez", "guardar", nullptr,
         [](QWidget*) { return QStringLiteral("Marta Ruiz Gomez"); },
         [](QWidget* p, const std::string& id) {
             return qobject_cast<ClientesScreen*>(p) &&
                    filaDe(p, "clientes", QString::fromStdString(id)).isValid();
         }},
    };
}

// After a lost reply, the field holding what was sent becomes read-only. A retry then sends the
// same body, and the server still keeps a single record. No message may name the edited figure.
TEST_F(RespuestaPerdidaEscrituras, AfterALostReplyTheRetrySendsWhatWasFirstSentAndTheConfirmationSaysIt) {
    for (const Escritura& e : escrituras()) {
        SCOPED_TRACE(e.nombre);
        std::size_t antes = 0;
        const std::string id = enviarYPerder(e, antes);
        ASSERT_FALSE(id.empty());
        TextField* campo = buscar<TextField>(e.campo);
        ASSERT_TRUE(campo);
        const QString enviado = campo->text();
        // Typing an edited figure must leave the field at the text the id was first sent with.
        teclear(campo, QString::fromUtf8(e.editado));
        EXPECT_EQ(campo->text().toStdString(), enviado.toStdString()) << "what the id was sent with stays";
        EXPECT_TRUE(campo->soloLectura());
        QWidget* pagina = nav->top();
        // Computed before the retry, while the page still shows the data it had when the write
        // opened.
        const QString no = e.prohibido(pagina);
        pulsar(e);
        // The retry is done once the second POST has arrived and the dialog or form has closed.
        ASSERT_TRUE(esperarQue([&] { return server.count("POST", e.ruta) == 2 && !panel(); }));
        const auto envios = server.requests("POST", e.ruta);
        EXPECT_EQ(envios[1].json(), envios[0].json()) << "the retry sends the same body";
        // The same id sent twice must still leave exactly one new row.
        EXPECT_EQ(filas(e.tabla), antes + 1) << "one record on the server";
        ASSERT_TRUE(registro(e.tabla, id));
        // A form closes onto the page that opened it.
        EXPECT_TRUE(esperarQue([&] { return e.muestra(nav->top(), id); }))
            << "the page shows what the server kept";
        vueltas();
        for (const QString& t : snacks())
            EXPECT_FALSE(t.contains(no)) << t.toStdString();
        // Back to the first page, with the request log cleared, so the next case counts its POSTs
        // and reads from zero.
        nav->popUntilFirst();
        server.clearRequests();
    }
}

// Leaving a write whose reply was lost must make the page read its data again. Opening the write
// afresh must give editable fields, without sending anything new.
TEST_F(RespuestaPerdidaEscrituras, LeavingAfterALostReplyReadsThePageAgainAndStartsNoSecondRecord) {
    for (const Escritura& e : escrituras()) {
        SCOPED_TRACE(e.nombre);
        std::size_t antes = 0;
        const std::string id = enviarYPerder(e, antes);
        ASSERT_FALSE(id.empty());
        // No dialog open means the write is a full-page form, which is left with its back button
        // instead of Cancelar.
        const bool formulario = panel() == nullptr;
        const int leidas = lecturas(e.lectura);
        if (formulario) {
            QTest::mouseClick(nav->top()->findChild<QAbstractButton*>(QStringLiteral("back")),
                              Qt::LeftButton);
        } else {
            QTest::mouseClick(botonConTexto(QStringLiteral("Cancelar")), Qt::LeftButton);
        }
        ASSERT_TRUE(esperarQue([&] { return !panel(); }));
        EXPECT_TRUE(esperarQue([&] { return lecturas(e.lectura) > leidas; })) << "the page is read again";
        QWidget* pagina = nav->top();
        EXPECT_TRUE(esperarQue([&] { return e.muestra(pagina, id); }))
            << "the page shows what the server kept";
        // Opened again, it starts afresh: its fields can be typed in, and nothing was sent meanwhile.
        nav->popUntilFirst();
        e.abrir(*this);
        TextField* campo = nullptr;
        ASSERT_TRUE(esperarQue([&] { return (campo = buscar<TextField>(e.campo)) && campo->isVisible(); }));
        EXPECT_FALSE(campo->soloLectura());
        // Still only the single POST made before the reply was lost.
        EXPECT_EQ(server.count("POST", e.ruta), 1);
        EXPECT_EQ(filas(e.tabla), antes + 1) << "no second record";
        // A dialog is closed again with Cancelar. A form is left by going back to the first page.
        if (panel())
            QTest::mouseClick(botonConTexto(QStringLiteral("Cancelar")), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([&] { return !panel(); }));
        nav->popUntilFirst();
        server.clearRequests();
    }
}

// A record whose id the server makes: after a lost reply the dialog closes with the message and
// the page is read again before anything can be sent twice.
struct Alta {
    // A record whose id the server assigns: nombre, the POST route, the table that holds it, how
    // its dialog opens, the texts to type and how the team page shows it.
    const char* nombre;
    const char* ruta;
    Tabla tabla;
    std::function<void(EquipoScreen*)> abrir;
    std::vector<std::pair<const char*, const char*>> campos; // field, text
    std::function<bool(const EquipoScreen::Datos&)> muestra;
};

// The server makes the id here, so a retry would create a second record. After a lost reply, the
// dialog must close, say "Sin conexión" and read the page again, with exactly one POST made.
TEST_F(RespuestaPerdida, ARecordTheServerNamesIsSentOnceWhenItsReplyIsLost) {
    using N = devserver::Negocio;
    const Alta altas[] = {
        {"Nueva ruta",
         "/rutas",
         &N::rutas,
         [](EquipoScreen* e) { ejecutar(e, e->nuevaRuta()); },
         {{"texto", "Centro"}},
         [](const EquipoScreen::Datos& d) {
             int centro = 0;
             for (const Json& r : d.rutas)
                 centro += r.value("nombre", "") == "Centro";
             return centro == 1;
         }},
        {"Nuevo cobrador",
         "/usuarios",
         &N::usuarios,
         [](EquipoScreen* e) { ejecutar(e, e->nuevoCobrador()); },
         {{"nombre", "Rosa Mejía"}, {"usuario", "rosa"}, {"clave", "clave-rosa-1"}},
         [](const EquipoScreen::Datos& d) {
             for (const Json& u : d.usuarios)
                 if (u.value("usuario", "") == "rosa")
                     return true;
             return false;
         }},
    };
    for (const Alta& a : altas) {
        SCOPED_TRACE(a.nombre);
        auto* equipo = abrirPagina(new EquipoScreen);
        ASSERT_TRUE(esperarQue([equipo] { return equipo->datos().has_value(); }));
        a.abrir(equipo);
        for (const auto& [campo, texto] : a.campos) {
            // The field name is copied into the capture, because lambdas cannot capture structured
            // bindings before C++20.
            ASSERT_TRUE(esperarQue([&, campo = campo] { return buscar<TextField>(campo) != nullptr; }));
            buscar<TextField>(campo)->setText(QString::fromUtf8(texto));
        }
        const std::size_t antes = filas(a.tabla);
        // Both cases count reads of /rutas as the team page's read.
        const int leidas = lecturas("/rutas");
        server.loseReplies("POST", a.ruta, kTarde);
        QPushButton* aceptar = buscar<QPushButton>("confirmar");
        ASSERT_TRUE(aceptar && aceptar->isEnabled());
        QTest::mouseClick(aceptar, Qt::LeftButton);
        ASSERT_TRUE(esperarQue([&] { return server.count("POST", a.ruta) == 1; }));
        // Either the dialog closes, or it offers its action again once the client gave up.
        ASSERT_TRUE(esperarQue([&] {
            QPushButton* b = buscar<QPushButton>("confirmar");
            return !panel() || (b && b->isEnabled());
        }));
        // A dialog still open counts as a failure. It is sent again so that it closes, and the
        // count checked below then shows the second POST.
        if (QPushButton* otra = panel() ? buscar<QPushButton>("confirmar") : nullptr) {
            ADD_FAILURE() << "the dialog stayed open for a second send";
            QTest::mouseClick(otra, Qt::LeftButton);
            ASSERT_TRUE(esperarQue([&] { return !panel(); }));
        }
        EXPECT_TRUE(esperarQue([&] { return dijo(QStringLiteral("Sin conexión")); }));
        EXPECT_TRUE(esperarQue([&] { return lecturas("/rutas") > leidas; })) << "the page is read again";
        EXPECT_TRUE(esperarQue([&] { return equipo->datos() && a.muestra(*equipo->datos()); }))
            << "the page shows what the server kept";
        // One new row and one POST: nothing was sent twice.
        EXPECT_EQ(filas(a.tabla), antes + 1) << "one record on the server";
        EXPECT_EQ(server.count("POST", a.ruta), 1);
        // Cleared so the next record counts its requests from zero.
        server.clearRequests();
    }
}

} // namespace
