// The new-client form: routes and their preselection, the refusals, what is stored and sent, and
// a save that runs once however it is pressed.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <nlohmann/json.hpp>

#include "support/async_test.h"
#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/text_field.h"

namespace tamarel::test {
namespace {

using Json = nlohmann::ordered_json;

// Fixture for the new-client form on a synced day with one route of the collector.
class ClienteNuevoTest : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        diaSincronizado();
    }

    // Clears the prestar hook that one test replaces with a lambda holding a local counter by
    // reference, before the base teardown runs.
    void TearDown() override {
        pantallasCobro().prestar = nullptr;
        EspacioTest::TearDown();
    }

    // Opens the form and waits until it has read the routes, since the route chooser and the
    // preselection depend on them.
    ClienteNuevoScreen* formulario() {
        auto* c = abrir(new ClienteNuevoScreen);
        EXPECT_TRUE(esperarQue([c] { return c->rutasLeidas(); }));
        return c;
    }

    // QTest types only ASCII; the editor takes the rest as a paste.
    void escribir(const char* campo, const QString& texto) {
        // insert puts the text at the cursor, after anything the field already holds.
        buscarEnTope<TextField>(campo)->edit()->insert(texto);
    }

    // Counts rows with exactly this name in the local clientes table, which shows how many times
    // the client was stored.
    int clientesLlamados(const std::string& nombre) {
        return test::runTask(s->db->run([nombre](SQLite::Database& db) {
            SQLite::Statement q(db, "SELECT COUNT(*) FROM clientes WHERE nombre = ?");
            q.bind(1, nombre);
            q.executeStep();
            return q.getColumn(0).getInt();
        }));
    }
};

// With the single demo route it is already chosen; a second active route of the same collector
// leaves the choice open.
TEST_F(ClienteNuevoTest, UnaSolaRutaQuedaElegidaYConDosHayQueElegir) {
    ClienteNuevoScreen* c = formulario();
    EXPECT_EQ(c->appBar()->title(), QStringLiteral("Cliente nuevo"));
    EXPECT_EQ(c->rutaElegida(), QString::fromLatin1(DiaDemo::kRutaId));
    EXPECT_EQ(buscarEnTope<QComboBox>("ruta")->currentText(), QStringLiteral("Centro"));
    EXPECT_FALSE(buscarEnTope<QLabel>("sinRutas")->isVisible());
    // The chooser and the notes float their labels in the outline, as every field of the form.
    ASSERT_TRUE(buscarEnTope<CampoOpciones>("ruta"));
    EXPECT_EQ(buscarEnTope<CampoOpciones>("ruta")->etiqueta(), QStringLiteral("Ruta *"));
    // The notes editor sits inside a CampoNotas, which carries its label in the outline.
    ASSERT_TRUE(qobject_cast<CampoNotas*>(buscarEnTope<QWidget>("notas")->parentWidget()));
    // No visible label text starts with "Ruta" or "Notas", since those words only appear as the
    // fields' own labels.
    for (QLabel* l : c->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().startsWith(QStringLiteral("Ruta")) ||
                     l->text().startsWith(QStringLiteral("Notas")))
            << "a label above the box";

    // A second active route for the same collector, so the next form offers two.
    sql("INSERT INTO rutas (id, nombre, cobrador_id, activo) VALUES ('r-norte', 'Norte', 'u-cobrador', 1)");
    c = formulario();
    EXPECT_EQ(c->rutas().size(), 2u);
    EXPECT_FALSE(c->rutaElegida().has_value());
    escribir("nombre", QStringLiteral("Rosa Elena Quintero"));
    // Saving with a name but no route gives the snack and stores no client.
    QTest::mouseClick(buscarEnTope<QPushButton>("soloGuardar"), Qt::LeftButton);
    EXPECT_TRUE(haySnack(QStringLiteral("Elija la ruta del cliente.")));
    EXPECT_EQ(clientesLlamados("Rosa Elena Quintero"), 0);

    // Emitting activated(1) picks the second entry, which is expected to be "r-norte" after
    // "Centro".
    buscarEnTope<QComboBox>("ruta")->activated(1);
    EXPECT_EQ(c->rutaElegida(), QStringLiteral("r-norte"));
}

// For an owner the routes offered depend on the stored working mode: without working alone there
// are none and a line says how to get one.
TEST_F(ClienteNuevoTest, ElDuenoConCobradoresSoloVeRutasSinCobrador) {
    struct Caso {
        bool trabajaSolo;
        std::size_t rutas;
        const char* linea;
    };
    const Caso casos[] = {
        {false, 0, "No tiene rutas propias. Cree una en Resumen → Equipo, sin cobrador, y sincronice."},
        {true, 1, nullptr},
    };
    // The role is set once; guardarModo stores the mode before each case opens its form.
    s->usuario->rol = QStringLiteral("dueno");
    for (const Caso& c : casos) {
        test::runTask(s->guardarModo(c.trabajaSolo));
        ClienteNuevoScreen* f = formulario();
        EXPECT_EQ(f->rutas().size(), c.rutas);
        auto* linea = buscarEnTope<QLabel>("sinRutas");
        EXPECT_EQ(linea->isVisible(), c.linea != nullptr);
        if (c.linea) {
            EXPECT_EQ(linea->text(), QString::fromUtf8(c.linea));
        }
    }
}

// A name of only spaces counts as blank: the snack shows, nothing goes to the outbox and the form
// stays open.
TEST_F(ClienteNuevoTest, UnNombreEnBlancoSeRechaza) {
    formulario();
    escribir("nombre", QStringLiteral("   "));
    QTest::mouseClick(buscarEnTope<QPushButton>("guardarYPrestar"), Qt::LeftButton);
    EXPECT_TRUE(haySnack(QStringLiteral("Escriba el nombre del cliente.")));
    EXPECT_TRUE(outbox("cliente").empty());
    EXPECT_FALSE(cerrada());
}

TEST_F(ClienteNuevoTest, GuardarYPrestarRecortaElNombreYNoDejaElFormularioAtras) {
    // Expected depth once the lending screen has replaced the form: one above the stack before the
    // form opened.
    const int profundidad = nav->depth() + 1;
    formulario();
    escribir("nombre", QStringLiteral("  Rosa Elena Quintero "));
    // A documento of spaces is stored as null, and the barrio is trimmed like the name.
    escribir("documento", QStringLiteral("   "));
    escribir("barrio", QStringLiteral(" La América "));
    // With no periodic runs and a 503 for POST "/clientes", the client stays in the outbox where
    // the payload can be read.
    s->sync->stopPeriodic();
    server->script("POST", "/clientes", ScriptedReply::error(503, "x", "En mantenimiento"));
    QTest::mouseClick(buscarEnTope<QPushButton>("guardarYPrestar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<PrestarScreen*>(nav->top()) != nullptr; }));
    // The same depth as the form had means the lending screen took its place instead of being
    // stacked above it.
    EXPECT_EQ(nav->depth(), profundidad);
    EXPECT_EQ(nav->top()->appBar()->title(), QStringLiteral("Prestar a Rosa Elena Quintero"));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));

    const auto clientes = outbox("cliente");
    ASSERT_EQ(clientes.size(), 1u);
    const Json payload = Json::parse(clientes.front().payload);
    EXPECT_EQ(payload["nombre"], "Rosa Elena Quintero");
    EXPECT_EQ(payload["rutaId"], DiaDemo::kRutaId);
    // Fields left blank or never filled go out as null, not as empty strings.
    EXPECT_TRUE(payload["documento"].is_null());
    EXPECT_TRUE(payload["telefono"].is_null());
    EXPECT_TRUE(payload["notas"].is_null());
    EXPECT_EQ(payload["barrio"], "La América");

    // Popping the lending screen returns to the depth before the form, with no form left behind.
    nav->pop();
    EXPECT_EQ(nav->depth(), profundidad - 1);
}

TEST_F(ClienteNuevoTest, SoloGuardarVuelveConElAviso) {
    formulario();
    escribir("nombre", QStringLiteral("Rosa Elena Quintero"));
    // The notes are ASCII, so keyClicks can type them.
    QTest::keyClicks(buscarEnTope<QPlainTextEdit>("notas"), QStringLiteral("Tienda de la esquina"));
    QTest::mouseClick(buscarEnTope<QPushButton>("soloGuardar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    // The closed form's result is true, which its opener can read as a saved client.
    EXPECT_EQ(resultado(), QVariant(true));
    EXPECT_TRUE(haySnack(QStringLiteral("Cliente guardado")));
    EXPECT_EQ(clientesLlamados("Rosa Elena Quintero"), 1);
    // The sync started on saving carries the client to the server.
    EXPECT_TRUE(esperarQue([this] { return server->count("POST", "/clientes") == 1; }));
    EXPECT_EQ(server->requests("POST", "/clientes").front().json()["notas"], "Tienda de la esquina");
}

// Two clicks before the form closes still store one client.
TEST_F(ClienteNuevoTest, DosPulsacionesRapidasGuardanUnCliente) {
    formulario();
    escribir("nombre", QStringLiteral("Rosa Elena Quintero"));
    QTest::mouseClick(buscarEnTope<QPushButton>("soloGuardar"), Qt::LeftButton);
    QTest::mouseClick(buscarEnTope<QPushButton>("soloGuardar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    vueltas();
    EXPECT_EQ(clientesLlamados("Rosa Elena Quintero"), 1);
}

// The first call to the lending factory throws: the snack shows, the button comes back, and a
// second press opens the lending screen without storing the client again.
TEST_F(ClienteNuevoTest, UnFalloDespuesDeGuardarNoGuardaElClienteOtraVez) {
    int intentos = 0;
    pantallasCobro().prestar = [&intentos](QString clienteId, QString nombre, QString) -> Screen* {
        if (++intentos == 1)
            throw std::runtime_error("sin memoria");
        return new PrestarScreen(std::move(clienteId), std::move(nombre));
    };
    formulario();
    escribir("nombre", QStringLiteral("Rosa Elena Quintero"));
    QTest::mouseClick(buscarEnTope<QPushButton>("guardarYPrestar"), Qt::LeftButton);
    EXPECT_TRUE(haySnack(QStringLiteral("Ocurrió un error inesperado.")));
    ASSERT_TRUE(esperarQue([this] { return buscarEnTope<QPushButton>("guardarYPrestar")->isEnabled(); }));
    QTest::mouseClick(buscarEnTope<QPushButton>("guardarYPrestar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<PrestarScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(clientesLlamados("Rosa Elena Quintero"), 1);
    EXPECT_EQ(intentos, 2);
}

} // namespace
} // namespace tamarel::test
