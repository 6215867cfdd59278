// The owner sets up the business against the demo business over loopback: a route, a collector on
// it, a credit for a client of that route from the client page; the collector's next pull carries the
// credit with the schedule that the form's preview showed.
#include "support/async_test.h"
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "../cobro_fixture.h"
#include "camino_fixture.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/credito_form_screen.h"
#include "ui/owner/equipo_screen.h"
#include "ui/owner/owner_comun.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

class CaminoEquipo : public CaminoTest {
protected:
    void SetUp() override {
        // The base setup runs first; if it failed fatally, the owner login is skipped instead of
        // running against a half-built fixture.
        CaminoTest::SetUp();
        if (HasFatalFailure())
            return;
        s->usuario = test::runTask(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
    }
    // Every step waits on the state it needs, with room for a machine loaded by other builds: the
    // limit is only reached when something is wrong.
    template <class F> static bool esperar(F cond) { return esperarQue(std::move(cond), 120000); }
    // Panels can remain in the window hidden, so only a visible one counts; null when no panel is
    // showing, which the waits use to tell that a dialog closed.
    ModalPanel* panel() const {
        for (ModalPanel* p : ventana->findChildren<ModalPanel*>())
            if (p->isVisible())
                return p;
        return nullptr;
    }
    template <class T> T* enPanel(const char* nombre) const {
        ModalPanel* p = panel();
        return p ? p->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }
    // Buttons are matched by visible text within the showing panel, since the tests press them by
    // label.
    QPushButton* botonPanel(const QString& texto) const {
        if (ModalPanel* p = panel())
            for (QPushButton* b : p->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == texto)
                    return b;
        return nullptr;
    }
    // Looks the route up by name in the server's route table under the business mutex and returns
    // its row by value, or nullopt.
    std::optional<Json> rutaLlamada(const std::string& nombre) {
        std::lock_guard lock(negocio->mutex);
        for (const auto& f : negocio->rutas.filas())
            if (f.row["nombre"] == nombre)
                return f.row;
        return std::nullopt;
    }
};

TEST_F(CaminoEquipo, ARouteACollectorAndACreditReachTheCollectorsPullAsPreviewed) {
    auto* equipo = new EquipoScreen;
    nav->open(equipo);
    ASSERT_TRUE(esperar([&] { return equipo->datos().has_value(); }));

    QTest::mouseClick(equipo->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoRuta")),
                      Qt::LeftButton);
    ASSERT_TRUE(esperar([&] { return enPanel<TextField>("texto") != nullptr; }));
    enPanel<TextField>("texto")->setText(QStringLiteral("Oriente"));
    QTest::mouseClick(botonPanel(QStringLiteral("Aceptar")), Qt::LeftButton);
    // The panel must close and the route must exist on the server before its id is read.
    ASSERT_TRUE(esperar([&] { return panel() == nullptr && rutaLlamada("Oriente"); }));
    const std::string rutaId = (*rutaLlamada("Oriente"))["id"].get<std::string>();
    // The page's reload after the new route, not the page it replaces: the new collector's dialog
    // offers the routes of the last load.
    auto cargadaConRuta = [&] {
        // The page must be loaded and ready with its collector button shown, and its data must
        // already include the new route.
        if (!equipo->datos() || equipo->vista()->estado() != AsyncViewBase::Estado::Listo ||
            !equipo->vista()->contenido() ||
            !equipo->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")))
            return false;
        for (const Json& r : equipo->datos()->rutas)
            if (r.value("id", std::string()) == rutaId)
                return true;
        return false;
    };
    ASSERT_TRUE(esperar(cargadaConRuta));

    QTest::mouseClick(equipo->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")),
                      Qt::LeftButton);
    ASSERT_TRUE(esperar([&] { return enPanel<TextField>("clave") != nullptr; }));
    enPanel<TextField>("nombre")->setText(QStringLiteral("Camila Torres"));
    enPanel<TextField>("usuario")->setText(QStringLiteral("Camila"));
    enPanel<TextField>("clave")->setText(QStringLiteral("oriente-2026"));
    auto* ruta = enPanel<QComboBox>("ruta");
    ASSERT_TRUE(ruta);
    // findData returns −1 when the new route's id is not among the combo's items.
    const int oriente = ruta->findData(QString::fromStdString(rutaId));
    ASSERT_GE(oriente, 0) << "the new route is offered";
    ruta->setCurrentIndex(oriente);
    QTest::mouseClick(botonPanel(QStringLiteral("Crear")), Qt::LeftButton);
    // The route gains a string cobrador_id once the collector is created on it.
    ASSERT_TRUE(
        esperar([&] { return panel() == nullptr && (*rutaLlamada("Oriente"))["cobrador_id"].is_string(); }));

    // The client is created through the API with a client-side id and every optional field null,
    // placed on the new route.
    const Json cliente =
        test::runTask(s->api->post(QStringLiteral("/clientes"), Json{{"id", owner::nuevoId().toStdString()},
                                                                     {"nombre", "Elena Vargas"},
                                                                     {"documento", nullptr},
                                                                     {"telefono", nullptr},
                                                                     {"direccion", nullptr},
                                                                     {"barrio", nullptr},
                                                                     {"notas", nullptr},
                                                                     {"rutaId", rutaId}}));
    auto* detalle = new ClienteDetalleScreen(cliente);
    nav->open(detalle);
    // The "sinCreditos" widget shows that the client page loaded with no credits yet.
    ASSERT_TRUE(
        esperar([&] { return detalle->findChild<QWidget*>(QStringLiteral("sinCreditos")) != nullptr; }));
    QTest::mouseClick(detalle->findChild<QPushButton*>(QStringLiteral("nuevoCredito")), Qt::LeftButton);
    CreditoFormScreen* form = nullptr;
    // Waits until the form exists and previewAlDia holds, then keeps the preview and the id the
    // form will create.
    ASSERT_TRUE(esperar(
        [&] { return (form = qobject_cast<CreditoFormScreen*>(nav->top())) && form->previewAlDia(); }));
    const Json preview = *form->preview();
    const std::string creditoId = form->idNuevo().toStdString();
    // The main button opens a confirmation panel; the credit is only created when "Crear crédito"
    // in that panel is pressed.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("principal")), Qt::LeftButton);
    ASSERT_TRUE(esperar([&] { return botonPanel(QStringLiteral("Crear crédito")) != nullptr; }));
    QTest::mouseClick(botonPanel(QStringLiteral("Crear crédito")), Qt::LeftButton);
    const QString fila = QString::fromStdString(creditoId);
    ASSERT_TRUE(esperar([&] { return nav->top() == detalle && filaDe(detalle, "creditos", fila).isValid(); }))
        << "the client's credits reload once the form closes with true";

    ApiClient calle(std::make_shared<platform::MemorySecureStorage>(), server.baseUrlQ());
    test::runTask(calle.login(QStringLiteral("camila"), QStringLiteral("oriente-2026")));
    const Json pull = test::runTask(calle.get(QStringLiteral("/sync?desde=0")));
    // The new collector's full pull carries exactly one credit, the one just created.
    ASSERT_EQ(pull["creditos"].size(), 1u);
    const Json credito = pull["creditos"][0];
    EXPECT_EQ(credito["id"], creditoId);
    EXPECT_EQ(credito["cliente_id"], cliente["id"]);
    EXPECT_EQ(credito["total"], preview["total"]);
    // Tuples compare field by field; the server names the fields numero, fecha and valor, the
    // preview number, dueDate and amount.
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> plan, mostrado;
    for (const Json& c : pull["cuotas"])
        plan.emplace_back(c["numero"].get<std::int64_t>(), c["fecha"].get<std::string>(),
                          c["valor"].get<std::int64_t>());
    for (const Json& c : preview["cuotas"])
        mostrado.emplace_back(c["number"].get<std::int64_t>(), c["dueDate"].get<std::string>(),
                              c["amount"].get<std::int64_t>());
    // The preview holds 24 installments; the first is due on 2026-03-11.
    ASSERT_EQ(mostrado.size(), 24u);
    EXPECT_EQ(plan, mostrado);
    EXPECT_EQ(std::get<1>(mostrado.front()), "2026-03-11");

    // Opening the stored credit and its edit form checks that the form reloads the saved terms.
    tocarFila(detalle, "creditos", fila);
    CreditoAdminScreen* admin = nullptr;
    ASSERT_TRUE(
        esperar([&] { return (admin = qobject_cast<CreditoAdminScreen*>(nav->top())) && admin->credito(); }));
    ASSERT_TRUE(
        esperar([&] { return admin->findChild<QPushButton*>(QStringLiteral("editarCredito")) != nullptr; }));
    QTest::mouseClick(admin->findChild<QPushButton*>(QStringLiteral("editarCredito")), Qt::LeftButton);
    ASSERT_TRUE(esperar([&] {
        auto* edicion = qobject_cast<CreditoFormScreen*>(nav->top());
        // The whole preview Json must equal the one shown at creation, not only the total.
        return edicion && edicion->editando() && edicion->previewAlDia() && *edicion->preview() == preview;
    })) << "the edit form opens on the stored terms";
}

} // namespace
