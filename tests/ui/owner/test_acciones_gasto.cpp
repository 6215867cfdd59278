/*
 * Drives the owner's action sheet for one expense against the fake server. Each test routes the
 * GET and POST calls under /gastos/ and starts accionesGasto on the main window through a
 * coroutine that the fixture keeps alive. It then polls a shared slot that the coroutine fills
 * when the action ends. The slot's outer optional tells whether the action finished; the inner one
 * holds the change made, or nothing when the sheet was dismissed or never opened. Checks read the
 * panel's named children, the snack-bar texts and the requests the server recorded.
 */
#include <QLabel>

#include "owner_fixture.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/acciones_gasto.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

using Resultado = std::shared_ptr<std::optional<std::optional<CambioGasto>>>;

// Writes the awaited result into the shared slot, so a test can poll the slot without holding the
// task; both the coroutine frame and the test own it.
QCoro::Task<> correr(QWidget* contexto, QString id, Resultado fin) {
    auto acciones = accionesGasto(contexto, std::move(id));
    *fin = co_await std::move(acciones);
}

// The stored expense as the GET route answers it. The id holds a space, a slash and ñ so that
// tests can check the encoded path, "/gastos/g%201%2F%C3%B1". A null anulado_en means the expense
// stands.
Json gasto(Json anulado = nullptr) {
    return Json{{"id", "g 1/ñ"},
                {"categoria", "Parqueadero"},
                {"monto", 12000},
                {"fecha", "2026-03-09"},
                {"cobrador", "Andrés"},
                {"nota", "Centro"},
                {"anulado_en", std::move(anulado)}};
}

class GastoTest : public OwnerTest {
protected:
    // The routes are set before the task is created, since a QCoro task starts running as soon as
    // it is made. Any POST under /gastos/ answers empty unless a test scripts it. Emplacing into
    // `tarea` keeps the task alive after this returns, and a later call replaces the earlier task.
    Resultado abrir(Json g = gasto()) {
        responder("GET", "/gastos/.*", std::move(g));
        server->route("POST", "/gastos/.*", [](const Request&) { return Response::empty(); });
        auto fin = std::make_shared<std::optional<std::optional<CambioGasto>>>();
        tarea.emplace(correr(ventana.get(), QStringLiteral("g 1/ñ"), fin));
        return fin;
    }
    // Null while no panel is visible, so it can serve as a wait condition.
    ListRow* fila(const char* nombre) { return enPanel<ListRow>(nombre); }
    std::optional<QCoro::Task<>> tarea;
};

TEST_F(GastoTest, AnAnnulledExpenseNeverOpensTheSheet) {
    // A timestamp in anulado_en ends the action with no change and a snack, before any sheet or
    // edit.
    Resultado fin = abrir(gasto("2026-03-10T15:00:00.000Z"));
    ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
    EXPECT_FALSE(fin->value().has_value());
    EXPECT_TRUE(snacks().contains(
        QStringLiteral("Este gasto ya fue corregido antes: edite el gasto que lo reemplazó.")));
    // The recorded request is looked up by its decoded path, while target keeps the
    // percent-encoded form that was sent.
    EXPECT_EQ(server->requests("GET", "/gastos/g 1/ñ")[0].target, "/gastos/g%201%2F%C3%B1");
    EXPECT_EQ(server->count("POST", "/gastos/g 1/ñ/editar"), 0);
}

// The expense is the sheet's one record: an amount that cannot be read never opens it as $ 0.
TEST_F(GastoTest, AnExpenseWhoseAmountCannotBeReadNeverOpensTheSheet) {
    // A null stands for the key missing.
    for (const Json& monto : {Json(2500.5), Json(1e300), Json("12000"), Json(nullptr)}) {
        // The four cases are a fraction, a number too large, a string and a missing key; none may
        // open a sheet.
        SCOPED_TRACE(monto.dump());
        Json g = gasto();
        if (monto.is_null())
            g.erase("monto");
        else
            g["monto"] = monto;
        // Each pass routes again and replaces the running task with a new one.
        Resultado fin = abrir(g);
        ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
        EXPECT_FALSE(fin->value().has_value());
        EXPECT_FALSE(panel());
        EXPECT_TRUE(
            snacks().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada.")));
    }
}

TEST_F(GastoTest, DismissingTheSheetChangesNothing) {
    Resultado fin = abrir();
    ASSERT_TRUE(esperarQue([this] { return fila("editar") != nullptr; }));
    // The amount 12000 formats with a non-breaking space after $ and a dot grouping the thousands.
    EXPECT_EQ(enPanel<QLabel>("tituloHoja")->text(), QStringLiteral("Parqueadero de $\u00A012.000"));
    EXPECT_EQ(enPanel<QLabel>("detalleHoja")->text(),
              fechaLarga(QStringLiteral("2026-03-09")) + QStringLiteral(" · Andrés · Centro"));
    QLabel* eliminar = fila("eliminar")->findChild<QLabel*>(QStringLiteral("rowTitle"));
    // Polishing applies the style first, so that the palette reflects the theme's error color.
    eliminar->ensurePolished();
    EXPECT_EQ(eliminar->palette().color(eliminar->foregroundRole()), Theme::color(&ColorRoles::error))
        << "deleting reads as the dangerous choice";
    panel()->dismiss();
    ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
    EXPECT_FALSE(fin->value().has_value());
    EXPECT_TRUE(server->requests("POST", "/gastos/g 1/ñ/editar").empty());
}

TEST_F(GastoTest, TheEditKeepsTheOwnersInputUntilTheAmountIsValidAndSendsANullNote) {
    Resultado fin = abrir();
    ASSERT_TRUE(esperarQue([this] { return fila("editar") != nullptr; }));
    emit fila("editar")->clicked();
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
    const auto chips = panel()->findChildren<Chip*>(QStringLiteral("categoria"));
    ASSERT_EQ(chips.size(), 7);
    EXPECT_EQ(chips.back()->text(), QStringLiteral("Parqueadero"));
    EXPECT_TRUE(chips.back()->isChecked());
    QPushButton* guardar = enPanel<QPushButton>("guardar");
    // Both an empty amount and zero disable Guardar and show the amount warning.
    for (const char* vacio : {"", "0"}) {
        enPanel<PesosField>("monto")->setText(QString::fromLatin1(vacio));
        EXPECT_FALSE(guardar->isEnabled()) << vacio;
        EXPECT_TRUE(enPanel<QLabel>("avisoMonto")->isVisible());
    }
    // An amount the field refuses is named by the field alone.
    enPanel<PesosField>("monto")->setText(QStringLiteral("99999999999999999999"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(enPanel<QLabel>("avisoMonto")->isVisible());
    QTest::mouseClick(guardar, Qt::LeftButton);
    EXPECT_TRUE(panel()) << "a refused amount leaves the dialog and its edits in place";
    // The second chip is Comida, which the edit body sent at the end confirms.
    clic(chips[1]);
    EXPECT_FALSE(chips.back()->isChecked());
    enPanel<PesosField>("monto")->setText(QStringLiteral("15000"));
    // A note of blanks only is sent as a JSON null.
    enPanel<TextField>("nota")->setText(QStringLiteral("   "));
    clic(enPanel<QPushButton>("fecha"));
    ModalPanel* calendario = nullptr;
    ASSERT_TRUE(esperarQue([&] {
        return (calendario = ventana->findChild<ModalPanel*>(QStringLiteral("pedirFecha"))) != nullptr;
    }));
    auto* cajas = calendario->findChild<FechaCajas*>();
    cajas->dia()->setText(QStringLiteral("07"));
    cajas->mes()->setText(QStringLiteral("03"));
    cajas->anio()->setText(QStringLiteral("2026"));
    for (QPushButton* b : calendario->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Aceptar"))
            clic(b);
    ASSERT_TRUE(
        esperarQue([this] { return enPanel<FechaCampo>("fecha")->fecha() == QStringLiteral("2026-03-07"); }));
    // The scripted refusal answers the first edit only. The second edit then reaches the empty
    // route and succeeds, which is why exactly two edits are recorded.
    ScriptedReply rechazo = ScriptedReply::error(409, "caja-cerrada", "La caja de ese día ya está cerrada.");
    server->script("POST", "/gastos/g 1/ñ/editar", rechazo);
    clic(guardar);
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("La caja de ese día ya está cerrada.")); }));
    ASSERT_TRUE(panel());
    // A refused save keeps the panel open with the owner's amount untouched.
    EXPECT_EQ(enPanel<PesosField>("monto")->text(), QStringLiteral("15000"));
    clic(guardar);
    ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
    EXPECT_EQ(fin->value(), CambioGasto::editado);
    EXPECT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("Gasto actualizado: $\u00A015.000")); }));
    const auto envios = server->requests("POST", "/gastos/g 1/ñ/editar");
    ASSERT_EQ(envios.size(), 2u);
    EXPECT_EQ(envios[1].target, "/gastos/g%201%2F%C3%B1/editar");
    EXPECT_EQ(envios[1].json(),
              (Json{{"monto", 15000}, {"categoria", "Comida"}, {"fecha", "2026-03-07"}, {"nota", nullptr}}))
        << "the date chosen, not the one the expense had";
}

// A long stored note and category show cut; left as they opened they go back whole, never cut.
TEST_F(GastoTest, ALongNoteAndCategoryShowCutAndGoBackWholeUnlessEdited) {
    // The note is 300,000 characters and the category 5,000, both longer than the sheet shows; the
    // note field holds acotarTexto of the stored note.
    const std::string nota(300'000, 'n');
    const std::string categoria(5'000, 'c');
    // The first pass leaves the note as it opened, and the second types "Peaje" over it.
    for (const QString& escrita : {QString(), QStringLiteral("Peaje")}) {
        SCOPED_TRACE(escrita.toStdString());
        // Requests are cleared so that each pass counts its own single edit.
        server->clearRequests();
        Json g = gasto();
        g["nota"] = nota;
        g["categoria"] = categoria;
        Resultado fin = abrir(g);
        ASSERT_TRUE(esperarQue([this] { return fila("editar") != nullptr; }));
        emit fila("editar")->clicked();
        ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("nota") != nullptr; }));
        TextField* campo = enPanel<TextField>("nota");
        EXPECT_EQ(campo->text(), acotarTexto(QString::fromStdString(nota)));
        EXPECT_TRUE(campo->valido());
        if (!escrita.isEmpty())
            campo->setText(escrita);
        // The category chosen again after another one is the category itself, not its chip's text.
        const auto chips = panel()->findChildren<Chip*>(QStringLiteral("categoria"));
        // Picking another chip and then the last one brings back the stored category, which must
        // be sent whole.
        clic(chips[1]);
        clic(chips.back());
        clic(enPanel<QPushButton>("guardar"));
        ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
        const auto envios = server->requests("POST", "/gastos/g 1/ñ/editar");
        ASSERT_EQ(envios.size(), 1u);
        const Json body = envios[0].json();
        EXPECT_EQ(body["nota"], escrita.isEmpty() ? nota : escrita.toStdString());
        EXPECT_EQ(body["categoria"], categoria);
        // The sheet must be closed before the next pass opens another one, or panel() could find
        // the old one.
        ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    }
}

TEST_F(GastoTest, DeletingAsksAndReportsTheDeletion) {
    Resultado fin = abrir();
    ASSERT_TRUE(esperarQue([this] { return fila("eliminar") != nullptr; }));
    emit fila("eliminar")->clicked();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("confirmar") != nullptr; }));
    bool texto = false;
    // The confirmation text is one of the panel's labels, so every label is checked for it.
    for (QLabel* l : panel()->findChildren<QLabel*>())
        texto |=
            l->text() == QStringLiteral("Parqueadero de $\u00A012.000 del ") +
                             fechaLarga(QStringLiteral("2026-03-09")) +
                             QStringLiteral(". El dinero vuelve a la caja de Andrés. No se puede deshacer.");
    EXPECT_TRUE(texto);
    clic(enPanel<QPushButton>("confirmar"));
    ASSERT_TRUE(esperarQue([&] { return fin->has_value(); }));
    EXPECT_EQ(fin->value(), CambioGasto::eliminado);
    EXPECT_EQ(textoCambio(CambioGasto::eliminado), QStringLiteral("CambioGasto.eliminado"));
    // Deleting posts an empty JSON object as its body.
    EXPECT_EQ(server->requests("POST", "/gastos/g 1/ñ/eliminar")[0].body, "{}");
    EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Gasto eliminado")); }));
}

} // namespace
