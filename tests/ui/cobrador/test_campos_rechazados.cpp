// The collector's forms and the sign-in: while a field refuses its text (an amount that does not fit,
// a text over the length a field takes), the actions that read it stay disabled, nothing is stored or
// sent, and the only message is the field's own.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "support/async_test.h"
#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"

namespace tamarel::test {
namespace {

// The message a field gives when an amount does not fit.
const QString kGrande = QStringLiteral("El monto es demasiado grande.");

// Builds the too-long message with n written with a dot before its last three digits: 1200 gives
// "1.200", 1002 gives "1.002" because n % 1000 = 2 is padded to "002".
QString largoDe(int n) {
    return QStringLiteral("El texto es demasiado largo: escriba hasta 1.000 caracteres (tiene %1).")
        .arg(QStringLiteral("%1.%2").arg(n / 1000).arg(n % 1000, 3, 10, QLatin1Char('0')));
}

// Fixture for the refusal cases; each case opens its form on a synced day.
class CamposRechazados : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        diaSincronizado();
    }

    // Shows a sheet over the window as its screen would.
    QWidget* hoja(ModalPanel* panel) {
        // The vector is allocated once and never deleted, so each task stays alive while its panel
        // is shown, after this call returns and across tests.
        static auto* tareas = new std::vector<QCoro::Task<>>;
        // The coroutine lambda is called at once with the window and the panel; it awaits
        // showModalFor<bool> and drops the result.
        tareas->push_back([](QWidget* w, ModalPanel* p) -> QCoro::Task<> {
            co_await showModalFor<bool>(w, p);
        }(ventana.get(), panel));
        // The panel itself is returned as the form whose fields and buttons the test reads.
        return panel;
    }

    // Reads the stored credit of the client with that name from the local repository.
    CreditoItem credito(const char* nombre) {
        auto k = test::runTask(s->repo->credito(demo->creditoDe(nombre)));
        EXPECT_TRUE(k.has_value());
        return *k;
    }

    // Counts recorded requests to "/auth/login" of any method, so a sign-in attempt shows up as a
    // change in the count.
    int logins() const {
        int n = 0;
        for (const RecordedRequest& r : server->requests())
            n += r.path == "/auth/login" ? 1 : 0;
        return n;
    }
};

// Each case pastes a refused text, checks that the actions are off and do nothing, then pastes an
// accepted text and checks that they come back.
TEST_F(CamposRechazados, LaAccionEsperaYSoloHablaElCampo) {
    // One form under test: how to open it, the field to fill, the refused text and the problem it
    // gives, a text the field takes, and the buttons that must follow the field.
    struct Caso {
        const char* forma;
        std::function<QWidget*()> abrir;
        const char* campo;
        QString texto;
        QString problema;
        QString aceptado; // a text the field takes: the actions come back
        std::vector<const char*> acciones;
        // Where the form says what is wrong besides the field: it says the field's words, or is hidden.
        const char* mensaje = nullptr;
        bool mensajeVisible = false;
    };
    // A thousand zeros: with "50" after them the text is 1002 characters long, hence
    // largoDe(1002); with "7" it is 1001, with "50000" it is 1005.
    const QString ceros = QStringLiteral("0").repeated(1000);
    // "Ana " repeated 300 times is 1200 characters, hence largoDe(1200).
    const QString nombreLargo = QStringLiteral("Ana ").repeated(300);
    // The new-client form is only filled after it has read its routes.
    auto cliente = [this] {
        auto* c = abrir(new ClienteNuevoScreen);
        EXPECT_TRUE(esperarQue([c] { return c->rutasLeidas(); }));
        return c;
    };
    // The payment sheet is opened on Luz Dary Ospina's stored credit.
    auto pago = [this] { return hoja(new PagoSheet(credito("Luz Dary Ospina"))); };
    auto gasto = [this] { return hoja(new GastoSheet); };
    // Returns an opener; with quieto it first picks "quieto" in the "modo" choice, so the amount
    // is refused in both loan modes.
    auto prestar = [this](bool quieto) {
        return [this, quieto]() -> QWidget* {
            auto* p = abrir(new PrestarScreen(QStringLiteral("c-x"), QStringLiteral("Ana")));
            EXPECT_TRUE(esperarQue([p] { return p->cargado(); }));
            if (quieto)
                p->findChild<SegmentedChoice*>(QStringLiteral("modo"))->chosen(QStringLiteral("quieto"));
            return p;
        };
    };
    auto login = [this] { return abrir(new LoginScreen); };
    const std::vector<Caso> casos{
        {"cliente nuevo",
         cliente,
         "nombre",
         nombreLargo,
         largoDe(1200),
         QStringLiteral("Ana"),
         {"soloGuardar", "guardarYPrestar"}},
        {"pago, ceros delante",
         pago,
         "monto",
         ceros + QStringLiteral("50"),
         largoDe(1002),
         QStringLiteral("50"),
         {"registrar"},
         "error"},
        {"pago, veinte cifras",
         pago,
         "monto",
         QStringLiteral("99999999999999999999"),
         kGrande,
         QStringLiteral("50"),
         {"registrar"},
         "error"},
        {"gasto, ceros delante",
         gasto,
         "monto",
         ceros + QStringLiteral("7"),
         largoDe(1001),
         QStringLiteral("7"),
         {"guardarGasto"}},
        {"gasto, veinte cifras",
         gasto,
         "monto",
         QStringLiteral("99999999999999999999"),
         kGrande,
         QStringLiteral("7"),
         {"guardarGasto"}},
        {"gasto, nota", gasto, "nota", nombreLargo, largoDe(1200), QStringLiteral("Peaje"), {"guardarGasto"}},
        {"préstamo por cuotas",
         prestar(false),
         "monto",
         QStringLiteral("99999999999999999999"),
         kGrande,
         QStringLiteral("100000"),
         {"prestar"},
         "mensaje",
         true},
        {"préstamo quieto",
         prestar(true),
         "monto",
         QStringLiteral("99999999999999999999"),
         kGrande,
         QStringLiteral("100000"),
         {"prestar"},
         "mensaje",
         true},
        {"préstamo, ceros delante",
         prestar(false),
         "monto",
         ceros + QStringLiteral("50000"),
         largoDe(1005),
         QStringLiteral("50000"),
         {"prestar"},
         "mensaje",
         true},
        {"préstamo, tasa",
         prestar(false),
         "tasa",
         ceros + QStringLiteral("20"),
         largoDe(1002),
         QStringLiteral("20"),
         {"prestar"},
         "mensaje",
         true},
        {"entrar", login, "usuario", nombreLargo, largoDe(1200), QStringLiteral("cobrador"), {"entrar"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.forma);
        QWidget* forma = c.abrir();
        ASSERT_TRUE(esperarQue([forma] { return forma->isVisible(); }));
        auto* campo = forma->findChild<TextField*>(QString::fromLatin1(c.campo));
        ASSERT_NE(campo, nullptr);
        // Only the sign-in has a "clave" field; filling it leaves the user name as the single
        // reason "entrar" can be off.
        if (auto* clave = forma->findChild<TextField*>(QStringLiteral("clave")))
            clave->setText(QStringLiteral("demo1234"));
        // Outbox size and sign-in count before the paste: neither may change while the field
        // refuses its text.
        const std::size_t guardadas = outbox().size();
        const int entradas = logins();

        // Pasted, as a person would put a text this long.
        campo->edit()->selectAll();
        // selectAll first, so the insert replaces what the field holds with the whole text at
        // once.
        campo->edit()->insert(c.texto);
        EXPECT_EQ(campo->problema(), c.problema);
        // Each action must be disabled and is clicked anyway, so a click that still got through
        // would show in the outbox or the sign-in count.
        for (const char* nombre : c.acciones) {
            auto* accion = forma->findChild<QPushButton*>(QString::fromLatin1(nombre));
            ASSERT_NE(accion, nullptr) << nombre;
            EXPECT_FALSE(accion->isEnabled()) << nombre;
            QTest::mouseClick(accion, Qt::LeftButton);
        }
        // Return in the field must not submit the form either.
        QTest::keyClick(campo->edit(), Qt::Key_Return);
        vueltas();
        // Forms with a message label besides the field must hide it or repeat exactly the field's
        // problem.
        if (c.mensaje) {
            auto* mensaje = forma->findChild<QLabel*>(QString::fromLatin1(c.mensaje));
            ASSERT_NE(mensaje, nullptr);
            EXPECT_EQ(mensaje->isVisibleTo(forma), c.mensajeVisible);
            if (c.mensajeVisible) {
                EXPECT_EQ(mensaje->text(), c.problema);
            }
        }
        EXPECT_EQ(outbox().size(), guardadas);
        EXPECT_EQ(logins(), entradas);

        // The accepted text makes the field valid again and turns every listed action back on.
        campo->edit()->selectAll();
        campo->edit()->insert(c.aceptado);
        EXPECT_TRUE(campo->valido());
        for (const char* nombre : c.acciones)
            EXPECT_TRUE(forma->findChild<QPushButton*>(QString::fromLatin1(nombre))->isEnabled()) << nombre;
        // Sheets are dismissed; resetTo a blank Screen clears pushed forms, so the next case
        // starts from an empty stack.
        if (auto* panel = qobject_cast<ModalPanel*>(forma))
            panel->dismiss();
        nav->resetTo(new Screen);
        vueltas();
    }
}

} // namespace
} // namespace tamarel::test
