// The program makes its window before the application sets up its look; the Spanish locale must
// still reach every widget in it, the date dialog's calendar included.
#include <QCalendarWidget>
#include <QTableView>
#include <QToolButton>
#include <qcorotask.h>
#include <tuple>

#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/idioma.h"

using namespace tamarel;
using tamarel::test::boton;

namespace {

TEST(Idioma, unaVentanaHechaAntesTomaElEspanolYSuCalendarioTambien) {
    // A desktop in English, and the host's window made before the locale is set up.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::Ventana v;
    ASSERT_EQ(v.window.locale().language(), QLocale::English);

    instalarIdioma();
    EXPECT_EQ(QLocale().name().toStdString(), "es_CO");
    EXPECT_EQ(v.window.locale().name().toStdString(), "es_CO");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    // The file dialogs speak of "archivo" and "carpeta", as in Colombia, not of Spain's "fichero".
    for (const auto& [contexto, fuente, texto] :
         {std::tuple{"QFileDialog", "File &name:", "&Nombre de archivo:"},
          std::tuple{"QFileDialog", "Files of type:", "Archivos de tipo:"},
          std::tuple{"QFileDialog", "Parent Directory", "Carpeta superior"},
          std::tuple{"QFileSystemModel", "Date Modified", "Fecha de modificación"},
          std::tuple{"QAbstractFileIconProvider", "Folder", "Carpeta"}})
        EXPECT_EQ(QCoreApplication::translate(contexto, fuente).toStdString(), texto) << fuente;
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Abrir"))
        << "Qt's other Spanish texts stay";

    auto task = pedirFecha(&v.window, QStringLiteral("2020-01-01"), QStringLiteral("2024-03-05"),
                           QStringLiteral("2024-03-14"), QStringLiteral("Fecha del pago"));
    auto* cal = v.find<QCalendarWidget>(QStringLiteral("calendario"));
    ASSERT_NE(cal, nullptr);
    auto* mes = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(mes, nullptr);
    EXPECT_EQ(mes->text().toStdString(), "marzo");
    // The week starts on Monday: "l" (lunes) heads the first column, "d" (domingo) the last.
    auto* vista = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(vista, nullptr);
    QAbstractItemModel* modelo = vista->model();
    EXPECT_EQ(modelo->data(modelo->index(0, 0)).toString().toStdString(), "l");
    EXPECT_EQ(modelo->data(modelo->index(0, 6)).toString().toStdString(), "d");
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    test::runTask(task);

    // Setting it up again (the host, then the application's theme) installs the texts once.
    const auto antes = qApp->findChildren<QTranslator*>().size();
    instalarIdioma();
    EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), antes);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tamarel::fijarHoy(QDate(2024, 3, 14));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
