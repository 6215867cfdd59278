// What the kit's buttons, rows and tool tips look like once the style sheet has had its say.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <utility>

#include "kit_test.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/tabla.h"
#include "ui/kit/text_field.h"
#include "ui/kit/texto_pintado.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

namespace {

class Aspecto : public ::testing::Test {
protected:
    void TearDown() override { Theme::instance().setMode(ThemeMode::Light); }
    test::Ventana v;

    template <class W> W* poner(W* w) {
        v.window.layout()->addWidget(w);
        w->show();
        QApplication::processEvents();
        return w;
    }
};

// The keyboard focus is a ring in the control's own shape, drawn only when Tab brought it: a click
// that leaves the focus on a control leaves no frame, and no square frame sits in a rounded corner.
TEST_F(Aspecto, elFocoDelTecladoEsUnAnilloConLaFormaDelControl) {
    struct Caso {
        const char* nombre;
        int radio;
        std::function<QWidget*()> hacer;
    };
    const Caso casos[] = {
        {"filled", 20, [] { return makeButton(QStringLiteral("Guardar")); }},
        {"text", 20, [] { return makeButton(QStringLiteral("Más opciones"), ButtonVariant::Text); }},
        {"chip", 8, [] { return new Chip(QStringLiteral("Hoy")); }},
        {"date", 12,
         [] {
             QPushButton* b = makeButton(QStringLiteral("Fecha: hoy"), ButtonVariant::Outlined);
             b->setProperty("variant", QStringLiteral("field"));
             return b;
         }},
        {"segment", 20,
         [] {
             auto* s = new SegmentedChoice;
             s->addOption(1, QStringLiteral("Diario"));
             s->addOption(2, QStringLiteral("Semanal"));
             return s->findChildren<QPushButton*>().first();
         }},
        {"segment alone", 20,
         [] {
             auto* s = new SegmentedChoice;
             s->addOption(1, QStringLiteral("Mensual"));
             return s->findChildren<QPushButton*>().first();
         }},
        {"app bar icon", 20,
         [] {
             auto* barra = new AppBar;
             return barra->addAction(Glyph::wallet, QStringLiteral("Mi caja"), [] {});
         }},
        {"list row", 12,
         [] {
             auto* fila = new ListRow(QStringLiteral("Cambiar mi clave"));
             fila->setClickable(true);
             return fila;
         }},
    };
    auto cerca = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
               60;
    };
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nombre) + (modo == ThemeMode::Dark ? " dark" : " light"));
            auto* antes = poner(new QLineEdit);
            QWidget* b = c.hacer();
            QWidget* control = b->parentWidget() ? b->parentWidget() : b;
            poner(control);
            b->setFocusPolicy(Qt::StrongFocus);
            b->setMinimumSize(120, 40);
            QApplication::processEvents();
            const QColor anillo = b->property("variant").toString() == QLatin1String("filled")
                                      ? Theme::colors().onPrimary
                                      : Theme::colors().primary;
            // On the ring's line half way down the left edge, and in the top-left corner where a
            // square frame would pass but the rounded ring does not.
            auto tinta = [&](QPoint p) { return b->grab().toImage().pixelColor(p); };
            const QPoint lado(3, b->height() / 2);
            const QPoint esquina(3, 3);

            QTest::mouseClick(b, Qt::LeftButton);
            ASSERT_TRUE(b->hasFocus());
            EXPECT_FALSE(cerca(tinta(lado), anillo)) << "a click draws no focus";

            antes->setFocus(Qt::MouseFocusReason);
            const QImage sinFoco = b->grab().toImage();
            QTest::keyClick(antes, Qt::Key_Tab);
            ASSERT_TRUE(b->hasFocus());
            EXPECT_TRUE(cerca(tinta(lado), anillo)) << "Tab draws the ring";
            EXPECT_FALSE(cerca(tinta(esquina), anillo)) << "the ring follows the rounded corner";
            // Nothing changes but a band along the edge and its rounded corners: no frame drawn
            // inside the control, around its text.
            const QImage conFoco = b->grab().toImage();
            const int w = conFoco.width(), h = conFoco.height(), r = c.radio;
            int dentro = 0;
            for (int y = 6; y < h - 6; ++y)
                for (int x = 6; x < w - 6; ++x) {
                    const bool esquina = (x < r || x >= w - r) && (y < r || y >= h - r);
                    dentro += !esquina && conFoco.pixel(x, y) != sinFoco.pixel(x, y);
                }
            EXPECT_EQ(dentro, 0) << "pixels changed inside the ring";

            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_FALSE(cerca(tinta(lado), anillo)) << "a click after Tab ends the ring";
            delete control;
            delete antes;
        }
    }
}

// Enter presses the focused control as Space does, on every kind the kit makes; a held key presses
// once. Enter in a text field next to them presses none.
TEST_F(Aspecto, enterPulsaElControlEnfocado) {
    struct Caso {
        const char* nombre;
        std::function<QWidget*()> hacer;
    };
    const Caso casos[] = {
        {"button", [] { return makeButton(QStringLiteral("Agregar base")); }},
        {"chip", [] { return new Chip(QStringLiteral("Hoy")); }},
        {"segment",
         [] {
             auto* s = new SegmentedChoice;
             s->addOption(1, QStringLiteral("Efectivo"));
             s->addOption(2, QStringLiteral("Nequi"));
             return s->findChildren<QPushButton*>().last();
         }},
        {"app bar icon",
         [] { return (new AppBar)->addAction(Glyph::wallet, QStringLiteral("Mi caja"), [] {}); }},
        {"switch", [] { return new Switch; }},
        {"list row",
         [] {
             auto* fila = new ListRow(QStringLiteral("Cambiar mi clave"));
             fila->setClickable(true);
             return fila;
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto* campo = poner(new QLineEdit);
        QWidget* w = c.hacer();
        QWidget* control = w->parentWidget() ? w->parentWidget() : w;
        poner(control);
        int pulsado = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QObject::connect(b, &QAbstractButton::clicked, [&] { ++pulsado; });
        else
            QObject::connect(static_cast<ListRow*>(w), &ListRow::clicked, [&] { ++pulsado; });

        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(campo, Qt::Key_Return);
        EXPECT_EQ(pulsado, 0) << "Enter in a text field";

        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus());
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(pulsado, 1) << "Return";
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(pulsado, 2) << "Enter on the keypad";
        QTest::keyPress(w, Qt::Key_Return);
        QKeyEvent repetida(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &repetida);
        QTest::keyRelease(w, Qt::Key_Return);
        EXPECT_EQ(pulsado, 3) << "a held key";
        delete control;
        delete campo;
    }
}

// A segmented choice is one pill whatever its number of options: its two ends are rounded, also
// when one option is both, and the inner edges between options stay straight.
TEST_F(Aspecto, unaEleccionSegmentadaRedondeaSusDosExtremos) {
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        for (int opciones = 1; opciones <= 3; ++opciones) {
            SCOPED_TRACE(std::to_string(opciones) + (modo == ThemeMode::Dark ? " dark" : " light"));
            auto* s = new SegmentedChoice;
            for (int i = 0; i < opciones; ++i)
                s->addOption(i, QStringLiteral("Opción %1").arg(i + 1));
            s->setSelected(-1);
            s->setFixedSize(120 * opciones, 40);
            poner(s);
            const QImage imagen = s->grab().toImage();
            const QColor borde = Theme::colors().outline;
            auto esBorde = [&](int x, int y) {
                const QColor c = imagen.pixelColor(x, y);
                return std::abs(c.red() - borde.red()) + std::abs(c.green() - borde.green()) +
                           std::abs(c.blue() - borde.blue()) <
                       40;
            };
            const int w = imagen.width(), h = imagen.height();
            EXPECT_TRUE(esBorde(0, h / 2)) << "the outline's left side";
            EXPECT_TRUE(esBorde(w - 1, h / 2)) << "the outline's right side";
            for (QPoint esquina : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
                EXPECT_FALSE(esBorde(esquina.x(), esquina.y()))
                    << "no square corner at " << esquina.x() << "," << esquina.y();
            delete s;
        }
    }
}

TEST_F(Aspecto, losBotonesGuardanSuAlturaTambienAlCambiarElTema) {
    QPushButton* normal = poner(makeButton(QStringLiteral("Cancelar")));
    QPushButton* grande = poner(makeButton(QStringLiteral("Entrar")));
    setButtonSize(grande, ButtonSize::Large);
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(themeModeName(modo).toStdString());
        // A new scheme polishes every widget again.
        Theme::instance().setMode(modo);
        QApplication::processEvents();
        EXPECT_EQ(normal->height(), 40);
        EXPECT_EQ(grande->height(), 52);
    }
}

TEST_F(Aspecto, soloLasFilasQueActuanSeIluminanBajoElPuntero) {
    for (bool clickable : {false, true}) {
        SCOPED_TRACE(clickable ? "clickable" : "quieta");
        auto* fila = poner(new ListRow(QStringLiteral("Cuota 3 · 14 mar")));
        fila->setClickable(clickable);
        const QPoint punto(4, fila->height() / 2);
        const QColor reposo = fila->grab().toImage().pixelColor(punto);
        fila->setAttribute(Qt::WA_UnderMouse, true);
        const QColor encima = fila->grab().toImage().pixelColor(punto);
        EXPECT_EQ(encima != reposo, clickable);
        delete fila;
    }
}

TEST_F(Aspecto, campoConIconoDelanteYClaveConPuntos) {
    auto* clave = poner(new TextField(QStringLiteral("Clave")));
    clave->setLeadingIcon(Glyph::lock);
    clave->edit()->setEchoMode(QLineEdit::Password);
    QApplication::processEvents();
    IconView* icono = clave->leadingIcon();
    ASSERT_NE(icono, nullptr);
    EXPECT_TRUE(icono->isVisible());
    const QRect editor(clave->edit()->mapTo(clave, QPoint(0, 0)), clave->edit()->size());
    EXPECT_LT(icono->mapTo(clave, QPoint(icono->width(), 0)).x(), editor.left());
    // "•" hides each character, in the kit's fields and in any other line edit.
    auto* suelto = poner(new QLineEdit);
    for (QLineEdit* e : {clave->edit(), suelto})
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), 0x2022);
}

TEST_F(Aspecto, cifrasGrandes) {
    auto* monto = poner(new TextField(QStringLiteral("Monto")));
    const int normal = QFontInfo(monto->edit()->font()).pixelSize();
    monto->setLarge(true);
    EXPECT_EQ(normal, 16);
    EXPECT_EQ(QFontInfo(monto->edit()->font()).pixelSize(), 24);
    EXPECT_GE(monto->edit()->font().weight(), QFont::DemiBold);
}

// A kit label keeps its measures between a layout's asks, and shares them with the kit labels in
// the same state; after any change it measures as a plain label in the same state does, never as
// it was, nor as another kit label that is in a state of its own.
TEST_F(Aspecto, unaEtiquetaMideComoEstaDespuesDeCadaCambio) {
    QLabel* etiqueta = poner(makeLabel(QStringLiteral("Cobros")));
    auto* referencia = poner(new QLabel);
    referencia->setTextFormat(Qt::PlainText);
    setTextStyle(referencia, TextStyle::BodyMedium);
    etiqueta->setWordWrap(true);
    referencia->setWordWrap(true);
    const QString largo =
        QStringLiteral("Préstamos entregados en efectivo a los clientes de la ruta del norte");
    const std::pair<const char*, std::function<void(QLabel*)>> cambios[] = {
        {"texto largo", [&](QLabel* l) { l->setText(largo); }},
        {"letra grande", [](QLabel* l) { setTextStyle(l, TextStyle::HeadlineSmall); }},
        {"margen", [](QLabel* l) { l->setMargin(6); }},
        {"ancho mínimo", [](QLabel* l) { l->setMinimumWidth(420); }},
        {"sin envolver", [](QLabel* l) { l->setWordWrap(false); }},
        {"texto corto", [](QLabel* l) { l->setText(QStringLiteral("Gastos")); }},
    };
    for (const auto& [nombre, cambio] : cambios) {
        // Asked before the change, so that a kept answer would be stale after it.
        (void)etiqueta->sizeHint();
        (void)etiqueta->heightForWidth(120);
        cambio(etiqueta);
        cambio(referencia);
        QApplication::processEvents();
        const auto mideComoLaReferencia = [&, nombre = nombre](QLabel* l) {
            EXPECT_EQ(l->sizeHint(), referencia->sizeHint()) << nombre;
            EXPECT_EQ(l->minimumSizeHint(), referencia->minimumSizeHint()) << nombre;
            for (int ancho : {120, 300})
                EXPECT_EQ(l->heightForWidth(ancho), referencia->heightForWidth(ancho))
                    << nombre << " " << ancho;
        };
        mideComoLaReferencia(etiqueta);
        // A new kit label brought to the same state takes the answers kept for it.
        QLabel* otra = poner(makeLabel(QStringLiteral("Cobros")));
        otra->setWordWrap(true);
        for (const auto& [previo, antes] : cambios) {
            antes(otra);
            if (previo == nombre)
                break;
        }
        QApplication::processEvents();
        mideComoLaReferencia(otra);
    }
}

TEST_F(Aspecto, laAyudaEmergenteCabeEnUnaLinea) {
    QWidget* ancla = poner(new QWidget);
    ancla->setMinimumSize(40, 40);
    // The height of the tool tip for `texto`, as it shows.
    auto altura = [&](const QString& texto) {
        setPlainToolTip(ancla, texto);
        QToolTip::showText(ancla->mapToGlobal(QPoint(10, 10)), ancla->toolTip(), ancla);
        QWidget* tip = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            return tip != nullptr;
        }));
        const int h = tip ? tip->height() : -1;
        QToolTip::hideText();
        EXPECT_TRUE(test::waitUntil([&] { return !tip || !tip->isVisible(); }));
        return h;
    };
    const int unaLinea = altura(QStringLiteral("Error"));
    const QString textos[] = {
        QStringLiteral("Sin conexión: los pagos se guardan en el celular"),
        // A server's message that looks like markup still shows as itself, on one line.
        QStringLiteral("<b>Rechazado</b>: el crédito ya no está activo en el servidor"),
    };
    for (const QString& texto : textos)
        EXPECT_EQ(altura(texto), unaLinea) << texto.toStdString();
}

// A drop-down is styled without making its popup; it measures as a plain combo box styled the same
// way, and its popup, made when it first opens, lists the entries in the box's font.
TEST_F(Aspecto, unDesplegableHaceSuListaAlAbrirse) {
    auto popup = [](QComboBox* c) { return c->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly); };
    // Made in their place: a move restyles a combo box, and Qt makes the popup then too.
    QComboBox* plano = new QComboBox(&v.window);
    Desplegable* desplegable = new Desplegable(&v.window);
    for (QComboBox* c : {plano, static_cast<QComboBox*>(desplegable)}) {
        c->addItems({QStringLiteral("Ana María Restrepo"), QStringLiteral("Beto")});
        poner(c);
    }
    ASSERT_NE(popup(plano), nullptr) << "a plain combo box makes its popup when it is styled";
    EXPECT_EQ(popup(desplegable), nullptr);
    EXPECT_EQ(desplegable->font(), plano->font());
    EXPECT_EQ(desplegable->sizeHint(), plano->sizeHint());
    EXPECT_EQ(desplegable->height(), plano->height());

    desplegable->showPopup();
    ASSERT_TRUE(test::waitUntil([&] { return desplegable->view()->isVisible(); }));
    EXPECT_EQ(popup(desplegable)->font(), popup(plano)->font());
    EXPECT_EQ(desplegable->view()->font(), plano->view()->font());
    desplegable->hidePopup();
}

// A painted table looks as the grid of plain labels it stands for, in both schemes and however
// wide it is laid out: the heading muted, the first column at the left with the spare width, the
// others right-aligned; markup from the server shows as itself.
TEST_F(Aspecto, unaTablaSeVeComoSuRejillaDeEtiquetas) {
    const QStringList columnas{QStringLiteral("Cobrador"), QStringLiteral("Recaudo"),
                               QStringLiteral("Gastos")};
    const std::vector<QStringList> filas{
        {QStringLiteral("Carlos Pérez"), QStringLiteral("$\u00A02.100.000"),
         QStringLiteral("$\u00A0120.000")},
        {QStringLiteral("<b>Luisa</b>"), QStringLiteral("$\u00A00"), QStringLiteral("$\u00A065.000")},
    };
    auto* tabla = poner(new Tabla(columnas, filas));
    auto* rejilla = new QWidget;
    auto* g = new QGridLayout(rejilla);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(Space::l);
    g->setVerticalSpacing(Space::s);
    for (int c = 0; c < columnas.size(); ++c) {
        const Qt::Alignment lado = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
        g->addWidget(makeLabel(columnas[c], TextStyle::LabelLarge, Tone::Muted), 0, c, lado);
        for (std::size_t r = 0; r < filas.size(); ++r)
            g->addWidget(makeLabel(filas[r][c]), static_cast<int>(r) + 1, c, lado);
    }
    g->setColumnStretch(0, 1);
    poner(rejilla);
    ASSERT_EQ(tabla->sizeHint(), rejilla->sizeHint());
    EXPECT_EQ(tabla->minimumSizeHint().width(), rejilla->minimumSizeHint().width());
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        for (int ancho : {tabla->sizeHint().width(), tabla->sizeHint().width() + 150}) {
            SCOPED_TRACE(themeModeName(modo).toStdString() + " " + std::to_string(ancho));
            for (QWidget* w : {static_cast<QWidget*>(tabla), rejilla})
                w->setFixedSize(ancho, tabla->sizeHint().height());
            QApplication::processEvents();
            EXPECT_EQ(tabla->grab().toImage(), rejilla->grab().toImage());
        }
    }

    // A name of megabytes is cut before it is laid out.
    const Tabla larga({QStringLiteral("Cobrador")}, {{QString(200000, QLatin1Char('x'))}});
    EXPECT_LE(larga.texto(0, 0).size(), kTextoMostradoMaximo + 1);
    EXPECT_LE(larga.sizeHint().width(), 20000);
}

// A painted text gives a layout the measures a plain kit label of the same text and style gives:
// on one line, wrapped at any width, and a word longer than the width.
TEST_F(Aspecto, unTextoPintadoMideComoUnaEtiqueta) {
    struct Caso {
        const char* texto;
        TextStyle estilo;
        bool envolver;
    };
    const Caso casos[] = {
        {"Cobros en efectivo", TextStyle::BodyMedium, true},
        {"Préstamos entregados en efectivo", TextStyle::BodyMedium, true},
        {"Préstamos entregados a los clientes de la ruta del norte", TextStyle::BodyMedium, true},
        {"$\u00A02.900.000 / $\u00A0220.000", TextStyle::HeadlineSmall, true},
        {"Desembolsosmuylargossinespacios", TextStyle::BodySmall, true},
        {"Debería tener ahora", TextStyle::Total, false},
        {"+\u00A0$\u00A095.000", TextStyle::LabelLarge, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const QString texto = QString::fromUtf8(c.texto);
        QLabel* etiqueta = poner(makeLabel(texto, c.estilo));
        etiqueta->setWordWrap(c.envolver);
        const TextoPintado pintado(texto, c.estilo, Tone::Normal, Qt::AlignLeft | Qt::AlignVCenter,
                                   c.envolver);
        EXPECT_EQ(pintado.sizeHint(), etiqueta->sizeHint());
        EXPECT_EQ(pintado.minimumSize(), etiqueta->minimumSizeHint());
        EXPECT_EQ(pintado.hasHeightForWidth(), etiqueta->hasHeightForWidth());
        if (c.envolver) {
            for (int ancho : {40, 120, 300, 2000})
                EXPECT_EQ(pintado.heightForWidth(ancho), etiqueta->heightForWidth(ancho)) << ancho;
        }
        delete etiqueta;
    }
    // A name of megabytes is cut before it is measured or painted.
    const TextoPintado largo(QString(200000, QLatin1Char('x')), TextStyle::BodyMedium, Tone::Normal);
    EXPECT_LE(largo.texto().size(), kTextoMostradoMaximo + 1);
}

// A word wider than the line breaks where the line ends: a wrapped kit label, selectable or not,
// and a painted text narrow to their column and are as tall as their lines. The label keeps its
// text whole, a selection of it is that text, and it is painted in its tone down to its last line.
TEST_F(Aspecto, unaPalabraMasLargaQueLaLineaSeParte) {
    const QString nombre(1000, QLatin1Char('A'));
    constexpr int kColumna = 300;
    auto* columna = new QWidget;
    columna->setFixedWidth(kColumna);
    auto* col = new QVBoxLayout(columna);
    col->setContentsMargins(0, 0, 0, 0);
    QLabel* simple = makeLabel(nombre, TextStyle::BodyMedium, Tone::Error);
    simple->setWordWrap(true);
    QLabel* elegible = makeLabel(nombre);
    elegible->setWordWrap(true);
    elegible->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    col->addWidget(simple);
    col->addWidget(elegible);
    col->addStretch(1);
    columna->setFixedHeight(2000);
    poner(columna);
    const QFontMetrics fm(simple->font());
    const int lineas = fm.horizontalAdvance(nombre) / kColumna;
    for (QLabel* l : {simple, elegible}) {
        SCOPED_TRACE(l == simple ? "simple" : "elegible");
        EXPECT_LE(l->minimumSizeHint().width(), kColumna);
        EXPECT_EQ(l->width(), kColumna);
        EXPECT_GE(l->height(), lineas * fm.lineSpacing());
        EXPECT_EQ(l->text(), nombre);
    }
    elegible->setSelection(0, static_cast<int>(nombre.size()));
    EXPECT_EQ(elegible->selectedText(), nombre);

    const QImage imagen = simple->grab().toImage();
    const QColor tono = colorDe(Tone::Error);
    bool abajo = false;
    const qreal escala = imagen.devicePixelRatio();
    for (int y = static_cast<int>((simple->height() - fm.lineSpacing()) * escala); y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width() && !abajo; ++x) {
            const QColor c = imagen.pixelColor(x, y);
            abajo = std::abs(c.red() - tono.red()) + std::abs(c.green() - tono.green()) +
                        std::abs(c.blue() - tono.blue()) <
                    60;
        }
    EXPECT_TRUE(abajo) << "nothing painted in the label's last line";

    const TextoPintado pintado(nombre, TextStyle::BodyMedium, Tone::Normal, Qt::AlignLeft | Qt::AlignVCenter,
                               true);
    EXPECT_EQ(pintado.minimumSize(), simple->minimumSizeHint());
    EXPECT_EQ(pintado.sizeHint(), simple->sizeHint());
    EXPECT_EQ(pintado.heightForWidth(kColumna), simple->heightForWidth(kColumna));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
