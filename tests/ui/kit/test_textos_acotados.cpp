// Every builder of the kit that puts a text on screen bounds it, so that a screen that forgets to
// bound a server's text still never lays out megabytes; a text within the bound shows whole.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <qcorotask.h>

#include "errors.h"
#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/async_view.h"
#include "ui/kit/format.h"
#include "ui/kit/menu.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/screen.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

namespace {

// A short text must come back from every builder unchanged, so it is also the check that bounding
// does not touch text already within the limit.
const QString kCorto = QStringLiteral("Ruta Norte · $ 5.000");

// 300,000 characters by default, far beyond both bounds, so every builder is forced to cut it.
QString largo(qsizetype n = 300'000) {
    return QString(n, QLatin1Char('M'));
}

// Gives each test a window of its own, which the dialog, snack bar and asynchronous view cases
// need as their parent.
class TextosAcotados : public ::testing::Test {
protected:
    test::Ventana v;
};

// What a builder shows for `texto`.
struct Constructor {
    // Label used in the failure messages to name the builder.
    const char* nombre;
    // The exact length a bounded text must have, ellipsis included; builders that only show a
    // label and builders that show a server error are held to different constants.
    int maximo;
    // Builds the widget, gives it the text, and returns the text the widget ends up holding.
    std::function<QString(test::Ventana&, const QString& texto)> mostrado;
};

// Runs every builder on the long text and then on the short one, so a builder that bounds by
// always cutting fails the second check.
TEST_F(TextosAcotados, cadaConstructorAcotaElTextoYMuestraEnteroElQueCabe) {
    const std::vector<Constructor> constructores{
        {"makeLabel", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             // The widget has no parent, so the unique_ptr frees it when the lambda returns.
             std::unique_ptr<QLabel> l(makeLabel(t));
             return l->text();
         }},
        // A text set later is bounded before the label is measured.
        {"setText de una etiqueta", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             std::unique_ptr<QLabel> l(makeLabel(QString()));
             l->setWordWrap(true);
             l->setText(t);
             // Asks for a size so the label measures itself, then reads the text it measured.
             l->sizeHint();
             return l->text();
         }},
        {"makeButton", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             std::unique_ptr<QPushButton> b(makeButton(t));
             return b->text();
         }},
        {"ListRow", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             // Title, subtitle and trailing text all get the long string, and the longest label
             // found stands for the whole row, so any one unbounded label fails.
             ListRow fila(t, t);
             fila.setTrailingText(t);
             QString mas;
             for (QLabel* l : fila.findChildren<QLabel*>())
                 if (l->text().size() > mas.size())
                     mas = l->text();
             return mas;
         }},
        {"Desplegable", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             Desplegable d;
             d.addItem(QStringLiteral("Asignar después"));
             d.addItem(t, QStringLiteral("r-1"));
             // The item's data must survive at index 1 even though its text was cut.
             EXPECT_EQ(d.itemData(1).toString(), QStringLiteral("r-1"));
             return d.itemText(1);
         }},
        {"Chip", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             Chip chip(t);
             return chip.text();
         }},
        {"opcion de SegmentedChoice", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             SegmentedChoice eleccion;
             eleccion.addOption(QStringLiteral("mensual"), QStringLiteral("Mensual"));
             eleccion.addOption(QStringLiteral("otra"), t);
             return eleccion.button(QStringLiteral("otra"))->text();
         }},
        {"Menu", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             Menu m;
             return m.agregar(t, 1)->text();
         }},
        {"ayuda emergente", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             QWidget w;
             setPlainToolTip(&w, t);
             return w.toolTip();
         }},
        {"AppBar", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             AppBar barra;
             barra.setTitle(t);
             return barra.title();
         }},
        {"titulo de Dialog", kTextoEtiquetaMaximo,
         [](test::Ventana&, const QString& t) {
             Dialog d(t);
             return d.findChild<QLabel*>(QStringLiteral("dialogTitle"))->text();
         }},
        {"texto de confirmar", kTextoEtiquetaMaximo,
         [](test::Ventana& v, const QString& t) {
             // confirmar returns a task that is still waiting, so the dialog it opens has to be
             // found by polling the window.
             auto pregunta = confirmar(&v.window, QStringLiteral("¿Eliminar?"), t);
             QString mostrado;
             EXPECT_TRUE(test::waitUntil([&] { return v.window.findChild<Dialog*>() != nullptr; }));
             if (auto* d = v.window.findChild<Dialog*>()) {
                 for (QLabel* l : d->findChildren<QLabel*>())
                     if (l->text().size() > mostrado.size())
                         mostrado = l->text();
                 // Closing without an answer is what lets the pending question finish, and it must
                 // finish with false.
                 d->dismiss();
             }
             EXPECT_FALSE(test::runTask(pregunta));
             return mostrado;
         }},
        {"errorText del servidor", kTextoMostradoMaximo,
         [](test::Ventana&, const QString& t) { return errorText(ApiException(400, "x", t.toStdString())); }},
        {"errorText de una operacion", kTextoMostradoMaximo,
         [](test::Ventana&, const QString& t) { return errorText(ArgumentError(t.toStdString())); }},
        // The error's text is errorText's, bounded as one server text.
        {"pagina de error de una carga", kTextoMostradoMaximo,
         [](test::Ventana& v, const QString& t) {
             // The loader throws before any await; co_return is there only so the lambda is a
             // coroutine.
             auto* vista = new AsyncView<int>(
                 [t]() -> QCoro::Task<int> {
                     throw ApiException(500, "x", t.toStdString());
                     co_return 0;
                 },
                 [](QWidget*, const int&, AsyncView<int>::Recargar) { return new QWidget; });
             // The view loads once it is shown, so it must be placed in the visible window before
             // its error label can appear.
             v.window.layout()->addWidget(vista);
             QLabel* error = nullptr;
             EXPECT_TRUE(test::waitUntil([&] {
                 error = vista->findChild<QLabel*>(QStringLiteral("asyncError"));
                 return error && !error->text().isEmpty();
             }));
             const QString mostrado = error ? error->text() : QString();
             delete vista;
             return mostrado;
         }},
    };
    // Each case is run twice, on the same window, which the dialog and view cases leave empty
    // again.
    for (const Constructor& c : constructores) {
        const QString acotado = c.mostrado(v, largo());
        EXPECT_EQ(acotado.size(), c.maximo) << c.nombre;
        // U+2026, the horizontal ellipsis, marks every cut text.
        EXPECT_TRUE(acotado.endsWith(QChar(0x2026))) << c.nombre;
        EXPECT_EQ(c.mostrado(v, kCorto), kCorto) << c.nombre;
    }
}

// Same check as above for a snack bar, which is looked up by object name after it appears.
TEST_F(TextosAcotados, unSnackBarMuestraElTextoAcotado) {
    showSnack(&v.window, largo());
    ASSERT_TRUE(test::waitUntil([&] { return v.find<QLabel>(QStringLiteral("snackText")) != nullptr; }));
    const QString mostrado = v.find<QLabel>(QStringLiteral("snackText"))->text();
    EXPECT_EQ(mostrado.size(), kTextoEtiquetaMaximo);
    EXPECT_TRUE(mostrado.endsWith(QChar(0x2026)));
}

// A message of megabytes is cut before it is converted whole, and never inside a character.
TEST_F(TextosAcotados, errorTextCortaUnMensajeEnormeSinPartirUnCaracter) {
    // 16 << 20 is 16,777,216 bytes, so cutting after a whole conversion would be costly.
    const std::string enorme = std::string(16 << 20, 'M');
    EXPECT_EQ(errorText(ApiException(400, "x", enorme)).size(), kTextoMostradoMaximo);
    std::string emojis;
    // 5000 emoji are 20,000 UTF-8 bytes and 10,000 UTF-16 units; a cut between the two halves of a
    // surrogate pair would show as a replacement character.
    for (int i = 0; i < 5000; ++i)
        emojis += "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    const QString t = errorText(ApiException(400, "x", emojis));
    // At most, not exactly, the bound: dropping a whole pair may leave the text one unit shorter.
    EXPECT_LE(t.size(), kTextoMostradoMaximo);
    EXPECT_FALSE(t.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(t.endsWith(QChar(0x2026)));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
