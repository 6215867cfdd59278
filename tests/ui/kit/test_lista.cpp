// The kit's list: which rows act and how (tap, keys), the current row across a reload, a list that
// takes its full height inside a scrolling page, the tool tip of cut texts and the accessible text,
// lines that wrap, section headings, dividers and texts bounded before they are laid out.
#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "kit_test.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/widgets.h"

using namespace tamarel;
using tamarel::test::waitUntil;

namespace {

// The keys "<nombre> 0" to "<nombre> n-1".
QStringList numeradas(const QString& nombre, int n) {
    QStringList claves;
    for (int i = 0; i < n; ++i)
        claves << QStringLiteral("%1 %2").arg(nombre).arg(i);
    return claves;
}

// Rows named by their keys; "beto" does not act, and "ana" carries its own accessible text.
class Filas : public QAbstractListModel {
public:
    void poner(const QStringList& claves, int lineasCada = 0) {
        beginResetModel();
        _claves = claves;
        _lineasCada = lineasCada;
        endResetModel();
    }
    void quitar(int desde, int cuantas) {
        beginRemoveRows({}, desde, desde + cuantas - 1);
        _claves.remove(desde, cuantas);
        endRemoveRows();
    }
    int lineas(int row) const { return _lineasCada ? row % _lineasCada : 0; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_claves.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const QString& clave = _claves.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case RolLista::clave:
            return clave;
        case RolLista::lineas:
            return lineas(index.row());
        case RolLista::actua:
            return clave == QLatin1String("beto") ? QVariant(false) : QVariant();
        case Qt::AccessibleTextRole:
            return clave == QLatin1String("ana")
                       ? QVariant(QStringLiteral("Ana, Mora: $\u00A024.000 · 9 día(s)"))
                       : QVariant();
        case RolLista::fila: {
            FilaLista f;
            f.inicio = FilaLista::Inicio::avatar;
            f.inicial = clave.left(1).toUpper();
            f.titulo = clave;
            for (int i = 0; i < lineas(index.row()); ++i)
                f.lineas.push_back({QStringLiteral("línea %1").arg(i + 1)});
            f.valor = QStringLiteral("$\u00A012.000");
            f.detalle = QStringLiteral("Saldo $\u00A048.000");
            return QVariant::fromValue(f);
        }
        default:
            return {};
        }
    }

private:
    QStringList _claves;
    int _lineasCada = 0;
};

class ListaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ventana.resize(400, 300);
        lista = new Lista(&ventana);
        lista->setGeometry(ventana.rect());
        modelo.poner({QStringLiteral("ana"), QStringLiteral("beto"), QStringLiteral("carla")});
        lista->setModel(&modelo);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }
    QPoint centro(int row) const { return lista->visualRect(modelo.index(row, 0)).center(); }

    QWidget ventana;
    Filas modelo;
    Lista* lista = nullptr;
};

TEST_F(ListaTest, SoloLasFilasQueActuanSeActivanConToqueOTecla) {
    QSignalSpy activadas(lista, &Lista::activada);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(0));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro(1));
    ASSERT_EQ(activadas.size(), 1);
    EXPECT_EQ(activadas.at(0).at(0).toModelIndex().row(), 0);

    lista->setFocus();
    struct Caso {
        int fila;
        Qt::Key tecla;
        bool activa;
    };
    for (const Caso& c :
         {Caso{2, Qt::Key_Return, true}, Caso{2, Qt::Key_Enter, true}, Caso{2, Qt::Key_Space, true},
          Caso{1, Qt::Key_Return, false}, Caso{1, Qt::Key_Space, false}}) {
        activadas.clear();
        lista->setCurrentIndex(modelo.index(c.fila, 0));
        QTest::keyClick(lista, c.tecla);
        EXPECT_EQ(activadas.size(), c.activa ? 1 : 0) << "row " << c.fila << " key " << c.tecla;
    }

    // The hand shows only over a row that acts.
    QTest::mouseMove(lista->viewport(), centro(0));
    EXPECT_TRUE(waitUntil([this] { return lista->viewport()->cursor().shape() == Qt::PointingHandCursor; }));
    QTest::mouseMove(lista->viewport(), centro(1));
    EXPECT_TRUE(waitUntil([this] { return lista->viewport()->cursor().shape() == Qt::ArrowCursor; }));
}

TEST_F(ListaTest, UnaRecargaConservaLaFilaActualPorSuClave) {
    lista->setCurrentIndex(modelo.index(2, 0));
    // A reload that brings the same rows in another order, with a new one in front.
    modelo.poner({QStringLiteral("diana"), QStringLiteral("carla"), QStringLiteral("ana")});
    EXPECT_EQ(lista->currentIndex().data(RolLista::clave).toString(), QStringLiteral("carla"));

    modelo.poner({QStringLiteral("diana")});
    EXPECT_FALSE(lista->currentIndex().isValid()) << "a row that went away leaves no current row";
}

// A list on a plain surface paints that surface itself: a scroll step moves what is painted
// instead of painting every row again, and below the last row the surface shows, in either scheme.
// A reload with as many rows as before, but taller, is laid out at the new rows' heights: the
// scroll range reaches the last row at once, as in a list that had those rows from the start.
TEST_F(ListaTest, UnaRecargaConFilasMasAltasSeMaquetaASuNuevaAltura) {
    const QStringList claves = numeradas(QStringLiteral("fila"), 40);
    modelo.poner(claves);
    QCoreApplication::processEvents();
    const int antes = lista->verticalScrollBar()->maximum();

    Filas otras;
    otras.poner(claves, 3);
    auto* nueva = new Lista(&ventana);
    nueva->setGeometry(ventana.rect());
    nueva->setModel(&otras);
    nueva->show();
    QCoreApplication::processEvents();
    const int esperado = nueva->verticalScrollBar()->maximum();
    ASSERT_GT(esperado, antes);

    modelo.poner(claves, 3);
    EXPECT_EQ(lista->verticalScrollBar()->maximum(), esperado);
    QCoreApplication::processEvents();
    EXPECT_EQ(lista->verticalScrollBar()->maximum(), esperado);
    // Rows all of one height are laid out from one of them: after such a reload, each row of
    // mixed heights still stands where it would stand in a list that never had them.
    for (int i = 0; i < claves.size(); ++i)
        EXPECT_EQ(lista->visualRect(modelo.index(i)), nueva->visualRect(otras.index(i))) << i;
}

// A page's rows usually arrive while its first frame is due: the scroll bar they bring is painted
// in that frame, not again in a frame of its own.
TEST_F(ListaTest, LaBarraQueTraenLasFilasSePintaEnElMismoCuadro) {
    struct Cuadros : QObject {
        int barra = 0, ventana = 0;
        QObject* deLaBarra = nullptr;
        QObject* deLaVentana = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o == deLaBarra)
                ++barra;
            if (e->type() == QEvent::UpdateRequest && o == deLaVentana)
                ++ventana;
            return false;
        }
    } cuadros;
    QCoreApplication::processEvents();
    ASSERT_FALSE(lista->verticalScrollBar()->isVisible());
    cuadros.deLaBarra = lista->verticalScrollBar();
    cuadros.deLaVentana = &ventana;
    qApp->installEventFilter(&cuadros);

    const QStringList muchas = numeradas(QStringLiteral("fila"), 60);
    // The frame is due, and the rows come in a posted event, as a read's answer does.
    ventana.update();
    QMetaObject::invokeMethod(
        &modelo, [&] { modelo.poner(muchas); }, Qt::QueuedConnection);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&cuadros);
    ASSERT_TRUE(lista->verticalScrollBar()->isVisible());
    EXPECT_EQ(cuadros.barra, 1);
    EXPECT_EQ(cuadros.ventana, 1);
}

TEST_F(ListaTest, ConSuFondoUnPasoDeScrollPintaSoloLoQueDescubre) {
    struct Pintado : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } pintado;
    const QStringList muchas = numeradas(QStringLiteral("fila"), 60);
    modelo.poner(muchas);
    QScrollBar* barra = lista->verticalScrollBar();
    for (Role fondo : {Role(nullptr), Role(&ColorRoles::surface)}) {
        SCOPED_TRACE(fondo ? "with its surface" : "see-through");
        lista->setFondo(fondo);
        barra->setValue(0);
        QCoreApplication::processEvents();
        lista->viewport()->installEventFilter(&pintado);
        pintado.region = QRegion();
        barra->setValue(barra->singleStep() * 3);
        QCoreApplication::processEvents();
        lista->viewport()->removeEventFilter(&pintado);
        int area = 0;
        for (const QRect& r : pintado.region)
            area += r.width() * r.height();
        const int todo = lista->viewport()->width() * lista->viewport()->height();
        if (fondo)
            EXPECT_LT(area, todo) << "the rows already on screen are moved, not painted again";
        else
            EXPECT_EQ(area, todo);
    }
    modelo.poner({QStringLiteral("ana")});
    for (const ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        QCoreApplication::processEvents();
        const QImage cuadro = lista->viewport()->grab().toImage();
        EXPECT_EQ(cuadro.pixelColor(cuadro.width() / 2, cuadro.height() - 4),
                  Theme::color(&ColorRoles::surface));
    }
    Theme::instance().setMode(ThemeMode::Light);
}

TEST(ListaEnPagina, TomaLaAlturaDeSusFilasYLaPaginaSigueAlTeclado) {
    QScrollArea pagina;
    pagina.resize(400, 300);
    pagina.setWidgetResizable(true);
    auto* contenido = new QWidget;
    auto* col = new QVBoxLayout(contenido);
    auto* lista = new Lista(contenido);
    lista->setAjustarAlContenido(true);
    Filas modelo;
    modelo.poner(numeradas(QStringLiteral("cliente"), 40), 3);
    lista->setModel(&modelo);
    col->addWidget(lista);
    pagina.setWidget(contenido);
    pagina.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pagina));

    int alto = 0;
    for (int i = 0; i < 40; ++i)
        alto += PintorFila::altura(i % 3);
    EXPECT_EQ(lista->height(), alto);
    EXPECT_TRUE(waitUntil([&] { return lista->visualRect(modelo.index(39, 0)).bottom() == alto - 1; }));
    EXPECT_EQ(lista->verticalScrollBar()->maximum(), 0) << "the page scrolls, not the list";

    // The wheel over the list scrolls the page.
    QWheelEvent rueda(QPointF(10, 10), lista->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(lista->viewport(), &rueda);
    EXPECT_GT(pagina.verticalScrollBar()->value(), 0);
    pagina.verticalScrollBar()->setValue(0);

    // The last row chosen with the keyboard is brought into the page's view.
    lista->setFocus();
    lista->setCurrentIndex(modelo.index(0, 0));
    QTest::keyClick(lista, Qt::Key_End);
    ASSERT_EQ(lista->currentIndex().row(), 39);
    const QRect ultima = lista->visualRect(modelo.index(39, 0));
    const QPoint arriba = lista->viewport()->mapTo(pagina.viewport(), ultima.topLeft());
    EXPECT_GT(pagina.verticalScrollBar()->value(), 0);
    EXPECT_GE(arriba.y(), 0);
    EXPECT_LE(arriba.y() + ultima.height(), pagina.viewport()->height());

    // Rows that go away shrink it.
    modelo.quitar(3, 37);
    EXPECT_TRUE(waitUntil([&] {
        return lista->height() == PintorFila::altura(0) + PintorFila::altura(1) + PintorFila::altura(2);
    }));
}

// A list in a box of at most a height, on a page that scrolls: a few rows take only their height,
// so that a page where everything fits has nothing to scroll; more rows than the box holds scroll
// inside it.
TEST(ListaEnPagina, ConAltoMaximoTomaSusFilasHastaEseAlto) {
    constexpr int kMaximo = 420;
    struct Caso {
        int filas;
        bool laListaDesplaza;
    };
    for (const Caso caso : {Caso{2, false}, Caso{12, true}}) {
        SCOPED_TRACE(caso.filas);
        PaginaDesplazable pagina;
        pagina.resize(800, 424);
        auto* contenido = new QWidget;
        auto* col = new QVBoxLayout(contenido);
        col->setContentsMargins(0, 0, 0, 0);
        auto* lista = new Lista(contenido);
        lista->setAltoMaximo(kMaximo);
        Filas modelo;
        modelo.poner(numeradas(QStringLiteral("crédito"), caso.filas), 2);
        lista->setModel(&modelo);
        col->addWidget(lista);
        col->addStretch();
        pagina.ponerPagina(contenido);
        pagina.colocar();
        pagina.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pagina));

        int alto = 0;
        for (int i = 0; i < caso.filas; ++i)
            alto += PintorFila::altura(i % 2);
        EXPECT_TRUE(waitUntil([&] { return lista->height() == std::min(alto, kMaximo); })) << lista->height();
        EXPECT_EQ(pagina.verticalScrollBar()->maximum(), 0) << "everything fits: the page does not scroll";
        EXPECT_EQ(lista->verticalScrollBar()->maximum() > 0, caso.laListaDesplaza);
    }
}

// Focus that the keyboard brings lands where the user sees it: a list's current row far down the
// page, reached with Tab, and a button at the page's foot, reached with Shift+Tab from the bar above
// the page (where Qt's scroll area is not asked), are scrolled into the page's view.
TEST(ListaEnPagina, ElFocoDelTecladoLlegaAAlgoQueSeVe) {
    enum class Llega { filaDeLaLista, botonAlPie };
    for (Llega caso : {Llega::filaDeLaLista, Llega::botonAlPie}) {
        SCOPED_TRACE(caso == Llega::filaDeLaLista ? "list row" : "button at the foot");
        test::Ventana v;
        auto* arriba = makeButton(QStringLiteral("Menú"));
        auto* pagina = new QScrollArea;
        pagina->setWidgetResizable(true);
        auto* contenido = new QWidget;
        auto* col = new QVBoxLayout(contenido);
        auto* lista = new Lista(contenido);
        lista->setAjustarAlContenido(true);
        Filas modelo;
        modelo.poner(numeradas(QStringLiteral("cliente"), 40));
        lista->setModel(&modelo);
        col->addWidget(lista);
        auto* alPie = makeButton(QStringLiteral("Agregar"), ButtonVariant::Filled, contenido);
        col->addWidget(alPie);
        pagina->setWidget(contenido);
        v.nav->hide();
        v.window.layout()->addWidget(arriba);
        v.window.layout()->addWidget(pagina);
        QApplication::processEvents();
        lista->setCurrentIndex(modelo.index(30, 0));
        pagina->verticalScrollBar()->setValue(0);
        arriba->setFocus(Qt::MouseFocusReason);

        QTest::keyClick(arriba, caso == Llega::filaDeLaLista ? Qt::Key_Tab : Qt::Key_Backtab);
        QRect visto;
        if (caso == Llega::filaDeLaLista) {
            ASSERT_TRUE(lista->hasFocus()) << "the page itself is no stop";
            const QRect fila = lista->visualRect(lista->currentIndex());
            visto = QRect(lista->viewport()->mapTo(pagina->viewport(), fila.topLeft()), fila.size());
        } else {
            ASSERT_TRUE(alPie->hasFocus());
            visto = QRect(alPie->mapTo(pagina->viewport(), QPoint(0, 0)), alPie->size());
        }
        EXPECT_GT(pagina->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(pagina->viewport()->rect().contains(visto))
            << visto.y() << " + " << visto.height() << " in " << pagina->viewport()->height();
    }
}

TEST(PintorFila, LaLetraDelAvatarEsLaPrimeraTrasLosEspaciosEnMayuscula) {
    const std::pair<const char*, const char*> casos[] = {
        {"ana", "A"},        {"  beto", "B"}, {"\tñandú", "Ñ"}, {"ßimon", "SS"},
        {"7 hermanos", "7"}, {"   ", ""},     {"", ""},
    };
    for (const auto& [nombre, letra] : casos)
        EXPECT_EQ(inicialDe(QString::fromUtf8(nombre)), QString::fromUtf8(letra)) << nombre;
}

TEST(PintorFila, ElTextoCortadoVaEnteroAlToolTip) {
    FilaLista f;
    f.inicio = FilaLista::Inicio::avatar;
    f.titulo = QStringLiteral("María Fernanda Gómez de la Santísima Trinidad");
    f.lineas = {{QStringLiteral("San Javier · Cra 45 # 12-30"), Tone::Muted}};
    f.valor = QStringLiteral("$\u00A060.000");
    f.detalle = QStringLiteral("Saldo $\u00A0180.000");
    EXPECT_TRUE(PintorFila::textosCortados(f, 1200).isEmpty());
    EXPECT_EQ(PintorFila::textosCortados(f, 420), QStringList{f.titulo});
    EXPECT_EQ(PintorFila::textosCortados(f, 300), (QStringList{f.titulo, f.lineas[0].texto}));
}

// Rows built ahead: "ana" acts and has a menu button, "beto" only a "Reintentar" button, "carla"
// a check box.
class ConAcciones : public ::testing::Test {
protected:
    void SetUp() override {
        ventana.resize(400, 300);
        lista = new Lista(&ventana);
        lista->setGeometry(ventana.rect());
        EntradaLista ana{QStringLiteral("ana"), {}, true, {}};
        ana.fila.titulo = QStringLiteral("Ana");
        ana.fila.accion = QStringLiteral("Opciones");
        ana.fila.iconoAccion = 0xe5d4;
        EntradaLista beto{QStringLiteral("beto"), {}, false, {}};
        beto.fila.titulo = QStringLiteral("Beto");
        beto.fila.lineas = {{QStringLiteral("Rechazado: sin saldo"), Tone::Error}};
        beto.fila.accion = QStringLiteral("Reintentar");
        EntradaLista carla{QStringLiteral("carla"), {}, true, {}};
        carla.fila.titulo = QStringLiteral("Carla");
        carla.fila.marca = FilaLista::Marca::sinMarcar;
        carla.fila.etiqueta = QStringLiteral("Inactivo");
        modelo.poner({ana, beto, carla});
        lista->setModel(&modelo);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }
    QModelIndex fila(int row) const { return modelo.index(row, 0); }

    QWidget ventana;
    ModeloLista modelo;
    Lista* lista = nullptr;
};

TEST_F(ConAcciones, ElBotonDeLaFilaEsAparteDelToqueDeLaFila) {
    QSignalSpy activadas(lista, &Lista::activada);
    QSignalSpy acciones(lista, &Lista::accionada);
    ASSERT_FALSE(lista->rectAccion(fila(0)).isEmpty());
    EXPECT_TRUE(lista->rectAccion(fila(2)).isEmpty());
    EXPECT_TRUE(lista->visualRect(fila(1)).contains(lista->rectAccion(fila(1))));

    struct Caso {
        int fila;
        bool enBoton;
        int activadas, acciones;
    };
    for (const Caso& c :
         {Caso{0, true, 0, 1}, Caso{0, false, 1, 0}, Caso{1, true, 0, 1}, Caso{1, false, 0, 0}}) {
        activadas.clear();
        acciones.clear();
        const QRect r = lista->visualRect(fila(c.fila));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          c.enBoton ? lista->rectAccion(fila(c.fila)).center()
                                    : r.topLeft() + QPoint(30, 20));
        EXPECT_EQ(activadas.size(), c.activadas) << c.fila << " " << c.enBoton;
        EXPECT_EQ(acciones.size(), c.acciones) << c.fila << " " << c.enBoton;
    }

    // From the keyboard: the menu key (or Shift+F10) for any row with a button; Enter on a row that
    // only has its button.
    struct Tecla {
        int fila;
        Qt::Key tecla;
        Qt::KeyboardModifiers mods;
        int activadas, acciones;
    };
    lista->setFocus();
    for (const Tecla& t : {Tecla{0, Qt::Key_Menu, {}, 0, 1}, Tecla{0, Qt::Key_F10, Qt::ShiftModifier, 0, 1},
                           Tecla{0, Qt::Key_F10, {}, 0, 0}, Tecla{0, Qt::Key_Return, {}, 1, 0},
                           Tecla{1, Qt::Key_Return, {}, 0, 1}, Tecla{2, Qt::Key_Menu, {}, 0, 0}}) {
        activadas.clear();
        acciones.clear();
        lista->setCurrentIndex(fila(t.fila));
        QTest::keyClick(lista, t.tecla, t.mods);
        EXPECT_EQ(activadas.size(), t.activadas) << t.fila << " " << t.tecla;
        EXPECT_EQ(acciones.size(), t.acciones) << t.fila << " " << t.tecla;
    }

    // The hand shows over the button of a row that does not act, and not over the rest of it.
    QTest::mouseMove(lista->viewport(), lista->rectAccion(fila(1)).center());
    EXPECT_TRUE(waitUntil([this] { return lista->viewport()->cursor().shape() == Qt::PointingHandCursor; }));
    QTest::mouseMove(lista->viewport(), lista->visualRect(fila(1)).topLeft() + QPoint(30, 20));
    EXPECT_TRUE(waitUntil([this] { return lista->viewport()->cursor().shape() == Qt::ArrowCursor; }));
}

// The focus ring of a row is the keyboard's: a click on a row's button (its menu) draws none,
// a key that moves to the row does.
TEST_F(ConAcciones, UnClicNoDibujaElAnilloDeFocoDeLaFila) {
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    const QColor anillo = Theme::color(&ColorRoles::primary);
    auto conAnillo = [&](int row) {
        const QRect r = lista->visualRect(fila(row));
        const QImage imagen = lista->viewport()->grab().toImage();
        return QColor(imagen.pixel(r.left() + 1, r.center().y())) == anillo;
    };
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->rectAccion(fila(1)).center());
    ASSERT_TRUE(lista->hasFocus());
    ASSERT_EQ(lista->currentIndex(), fila(1));
    EXPECT_FALSE(conAnillo(1)) << "after a click";
    QTest::keyClick(lista, Qt::Key_Up);
    ASSERT_EQ(lista->currentIndex(), fila(0));
    EXPECT_TRUE(conAnillo(0)) << "after a key";
}

// A row's text action is a text button, or with `accionTonal` a tonal one: a pill on the
// secondary container colour, a button's width.
TEST(PintorFila, UnaAccionTonalEsUnaPildoraRellena) {
    QWidget ventana;
    ventana.resize(400, 120);
    auto* lista = new Lista(&ventana);
    lista->setGeometry(ventana.rect());
    ModeloLista modelo;
    QVector<EntradaLista> filas;
    for (const bool tonal : {false, true}) {
        EntradaLista e{tonal ? QStringLiteral("tonal") : QStringLiteral("texto"), {}, false, {}};
        e.fila.titulo = QStringLiteral("Andrés Felipe Ríos");
        e.fila.accion = QStringLiteral("Pagar");
        e.fila.accionTonal = tonal;
        filas.push_back(e);
    }
    modelo.poner(filas);
    lista->setModel(&modelo);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    const QImage imagen = lista->viewport()->grab().toImage();
    const QRect texto = lista->rectAccion(modelo.index(0, 0));
    const QRect tonal = lista->rectAccion(modelo.index(1, 0));
    EXPECT_GT(tonal.width(), texto.width()) << "a button's padding";
    const QPoint dentro(tonal.left() + tonal.height() / 2, tonal.center().y() - tonal.height() / 3);
    EXPECT_EQ(imagen.pixelColor(dentro), Theme::colors().secondaryContainer);
    const QPoint dentroTexto(texto.left() + texto.height() / 2, texto.center().y() - texto.height() / 3);
    EXPECT_NE(imagen.pixelColor(dentroTexto), Theme::colors().secondaryContainer);
}

TEST_F(ConAcciones, LaMarcaCambiaSinRecargarYSeOyeComoCasilla) {
    QSignalSpy recargas(&modelo, &QAbstractItemModel::modelReset);
    EXPECT_EQ(fila(2).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(fila(0).data(Qt::CheckStateRole).isValid());
    modelo.marcar(modelo.fila(QStringLiteral("carla")), true);
    EXPECT_EQ(fila(2).data(RolLista::fila).value<FilaLista>().marca, FilaLista::Marca::marcada);
    EXPECT_EQ(recargas.size(), 0);
    modelo.marcar(modelo.fila(QStringLiteral("ana")), true);
    EXPECT_EQ(fila(0).data(RolLista::fila).value<FilaLista>().marca, FilaLista::Marca::ninguna)
        << "a row without a check box gets none";

    QAccessibleInterface* vista = QAccessible::queryAccessibleInterface(lista);
    ASSERT_NE(vista, nullptr);
    ASSERT_GE(vista->childCount(), 3);
    EXPECT_TRUE(vista->child(2)->state().checkable);
    EXPECT_TRUE(vista->child(2)->state().checked);
    EXPECT_EQ(vista->child(2)->text(QAccessible::Name), QStringLiteral("Carla, Inactivo"));
    EXPECT_EQ(vista->child(1)->text(QAccessible::Name), QStringLiteral("Beto, Rechazado: sin saldo"));
}

TEST(PintorFila, LaEtiquetaYElBotonLeQuitanSitioAlTexto) {
    FilaLista f;
    f.titulo = QStringLiteral("María Fernanda Gómez");
    f.valor = QStringLiteral("$\u00A060.000");
    ASSERT_TRUE(PintorFila::textosCortados(f, 380).isEmpty());
    f.etiqueta = QStringLiteral("Inactivo");
    f.accion = QStringLiteral("Reintentar");
    EXPECT_EQ(PintorFila::textosCortados(f, 380), QStringList{f.titulo});
    const QRect fila(0, 0, 380, PintorFila::altura(0));
    const QRect boton = PintorFila::rectAccion(f, fila);
    EXPECT_EQ(boton.right(), fila.right() - Space::m);
    EXPECT_TRUE(PintorFila::rectAccion(FilaLista{}, fila).isEmpty());
}

TEST_F(ListaTest, CadaFilaDiceSuTextoAccesible) {
    QAccessibleInterface* vista = QAccessible::queryAccessibleInterface(lista);
    ASSERT_NE(vista, nullptr);
    ASSERT_GE(vista->childCount(), 3);
    EXPECT_EQ(vista->child(0)->text(QAccessible::Name),
              QStringLiteral("Ana, Mora: $\u00A024.000 · 9 día(s)"));
    EXPECT_EQ(vista->child(2)->text(QAccessible::Name), QStringLiteral("carla"));
}

// ---- Lines that wrap, section headings, dividers

const QString kMotivoLargo =
    QStringLiteral("Rechazado: el crédito ya fue cancelado por otro cobrador antes de este pago, y el "
                   "saldo que usted ve en su celular no es el del servidor; revise con el dueño del negocio "
                   "antes de volver a cobrar este crédito");

EntradaLista encabezado(const QString& clave, const QString& titulo) {
    EntradaLista e{clave, {}, true, {}};
    e.fila.encabezado = true;
    e.fila.titulo = titulo;
    return e;
}

EntradaLista conLinea(const QString& clave, const QString& linea, bool envolver) {
    EntradaLista e{clave, {}, true, {}};
    e.fila.inicio = FilaLista::Inicio::icono;
    e.fila.icono = 0xe000;
    e.fila.titulo = QStringLiteral("Gasto");
    e.fila.lineas = {{linea, Tone::Error, envolver}};
    e.fila.accion = QStringLiteral("Reintentar");
    return e;
}

// Pixels under `caja` that differ from the list's background.
int tinta(const QImage& imagen, const QRect& caja) {
    const QRgb fondo = imagen.pixel(0, 0);
    int n = 0;
    for (int y = std::max(0, caja.top()); y <= std::min(imagen.height() - 1, caja.bottom()); ++y)
        for (int x = std::max(0, caja.left()); x <= std::min(imagen.width() - 1, caja.right()); ++x)
            n += imagen.pixel(x, y) != fondo;
    return n;
}

// Rows: 0 "Rechazados" heading, 1 a long reason that wraps, 2 a short one that wraps, 3 the long
// reason cut, 4 "Esperando" heading, 5 a row that acts.
class Secciones : public ::testing::Test {
protected:
    void SetUp() override {
        ventana.resize(420, 700);
        lista = new Lista(&ventana);
        lista->setGeometry(ventana.rect());
        modelo.poner({encabezado(QStringLiteral("h1"), QStringLiteral("Rechazados")),
                      conLinea(QStringLiteral("largo"), kMotivoLargo, true),
                      conLinea(QStringLiteral("corto"), QStringLiteral("Rechazado: sin saldo"), true),
                      conLinea(QStringLiteral("cortado"), kMotivoLargo, false),
                      encabezado(QStringLiteral("h2"), QStringLiteral("Esperando")),
                      conLinea(QStringLiteral("pago"), QStringLiteral("Esperando conexión"), false)});
        lista->setModel(&modelo);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }
    QModelIndex fila(int row) const { return modelo.index(row, 0); }
    int alto(int row) const { return lista->visualRect(fila(row)).height(); }

    QWidget ventana;
    ModeloLista modelo;
    Lista* lista = nullptr;
};

TEST_F(Secciones, UnaLineaQueEnvuelveTomaLasLineasQueNecesitaASuAncho) {
    const int unaLinea = PintorFila::altura(1);
    struct Caso {
        int fila;
        bool masAlta;
    };
    for (const Caso& c : {Caso{1, true}, Caso{2, false}, Caso{3, false}, Caso{5, false}})
        EXPECT_EQ(alto(c.fila) > unaLinea, c.masAlta) << "row " << c.fila;
    EXPECT_EQ(alto(0), PintorFila::alturaEncabezado());
    EXPECT_EQ(alto(1), PintorFila::altura(modelo.entrada(1).fila, lista->viewport()->width()));
    EXPECT_TRUE(lista->visualRect(fila(1)).bottom() < lista->visualRect(fila(2)).top());

    // The wrapped text is painted whole: its last lines carry ink below the first line's place.
    const QRect largo = lista->visualRect(fila(1));
    const QImage imagen = lista->viewport()->grab().toImage();
    EXPECT_GT(tinta(imagen, QRect(largo.left() + 60, largo.top() + unaLinea, largo.width() / 2,
                                  largo.height() - unaLinea - Space::s)),
              0);
    // Only the line that does not wrap is cut, so only it goes to the tool tip.
    EXPECT_EQ(PintorFila::textosCortados(modelo.entrada(1).fila, largo.width()), QStringList{});
    EXPECT_EQ(PintorFila::textosCortados(modelo.entrada(3).fila, largo.width()), QStringList{kMotivoLargo});

    // Narrower: the rows are laid out again and the long reason takes more lines; wider, fewer.
    const int antes = alto(1);
    lista->resize(260, lista->height());
    EXPECT_GT(alto(1), antes);
    EXPECT_EQ(alto(1), PintorFila::altura(modelo.entrada(1).fila, lista->viewport()->width()));
    EXPECT_EQ(alto(3), unaLinea);
    lista->resize(420, lista->height());
    EXPECT_EQ(alto(1), antes);
}

// A page 420 by 300 whose list takes the height of its rows, long reasons that wrap; the model counts
// the rows it is asked to build.
class PaginaQueEnvuelve : public ::testing::Test {
protected:
    class Contado : public ModeloLista {
    public:
        using ModeloLista::ModeloLista;
        QVariant data(const QModelIndex& index, int role) const override {
            if (role == RolLista::fila)
                ++construidas;
            return ModeloLista::data(index, role);
        }
        mutable int construidas = 0;
    };

    void abrir(int filas) {
        _filas = filas;
        pagina.resize(420, 300);
        pagina.setWidgetResizable(true);
        auto* contenido = new QWidget;
        auto* col = new QVBoxLayout(contenido);
        col->setContentsMargins(0, 0, 0, 0);
        lista = new Lista(contenido);
        lista->setAjustarAlContenido(true);
        QVector<EntradaLista> entradas;
        for (int i = 0; i < filas; ++i)
            entradas << conLinea(QString::number(i), kMotivoLargo + QString::number(i), true);
        modelo.poner(entradas);
        lista->setModel(&modelo);
        col->addWidget(lista);
        col->addStretch();
        pagina.setWidget(contenido);
        pagina.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pagina));
    }
    // Every row's own height at the list's width.
    int suma() const {
        int total = 0;
        for (int i = 0; i < _filas; ++i)
            total += PintorFila::altura(modelo.entrada(i).fila, lista->viewport()->width());
        return total;
    }
    // Scrolls the page to its end; gives whether the list is then as tall as all its rows.
    bool alFinal() {
        pagina.verticalScrollBar()->setValue(pagina.verticalScrollBar()->maximum());
        return lista->height() == suma();
    }

    QScrollArea pagina;
    Contado modelo;
    Lista* lista = nullptr;

private:
    int _filas = 0;
};

TEST_F(PaginaQueEnvuelve, LaListaTomaSuAlturaAlAnchoDeLaPagina) {
    abrir(6);
    // The rows come in as the page shows them: at its end the list is as tall as all of them.
    EXPECT_TRUE(waitUntil([&] { return alFinal(); }));
    const int ancho = lista->height();
    pagina.resize(280, 300);
    EXPECT_TRUE(waitUntil([&] { return alFinal() && lista->height() > ancho; }));
    EXPECT_TRUE(
        waitUntil([&] { return lista->visualRect(modelo.index(5, 0)).bottom() == lista->height() - 1; }));
}

// Rows that wrap are laid out once they, or rows after them, are shown: a long list costs what is on
// screen, the rows shown stand where they stay, and the rest come in as the page brings them.
TEST_F(PaginaQueEnvuelve, LasFilasSeMaquetanAlMostrarse) {
    constexpr int kFilas = 300;
    abrir(kFilas);
    QCoreApplication::processEvents();
    EXPECT_LT(modelo.construidas, 100) << "rows built to lay out and paint the first screen";
    int y = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lista->visualRect(modelo.index(i, 0)).top(), y) << "row " << i;
        y += PintorFila::altura(modelo.entrada(i).fila, lista->viewport()->width());
    }
    EXPECT_LT(lista->height(), suma());
    EXPECT_TRUE(waitUntil([&] { return alFinal(); }));
    EXPECT_EQ(lista->visualRect(modelo.index(kFilas - 1, 0)).bottom(), suma() - 1);
}

TEST_F(Secciones, UnEncabezadoNoActuaYElTecladoLoSalta) {
    QSignalSpy activadas(lista, &Lista::activada);
    QSignalSpy acciones(lista, &Lista::accionada);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(fila(0)).center());
    EXPECT_EQ(activadas.size(), 0);
    EXPECT_EQ(acciones.size(), 0);
    EXPECT_FALSE(lista->actua(fila(0)));
    EXPECT_TRUE(lista->rectAccion(fila(0)).isEmpty());

    QTest::mouseMove(lista->viewport(), lista->visualRect(fila(4)).center());
    EXPECT_TRUE(waitUntil([this] { return lista->viewport()->cursor().shape() == Qt::ArrowCursor; }));

    lista->setFocus();
    struct Caso {
        int desde;
        Qt::Key tecla;
        int llega;
    };
    for (const Caso& c : {Caso{3, Qt::Key_Down, 5}, Caso{5, Qt::Key_Up, 3}, Caso{5, Qt::Key_Home, 1},
                          Caso{1, Qt::Key_Up, 1}, Caso{1, Qt::Key_End, 5}}) {
        lista->setCurrentIndex(fila(c.desde));
        QTest::keyClick(lista, c.tecla);
        EXPECT_EQ(lista->currentIndex().row(), c.llega) << "from " << c.desde << " key " << c.tecla;
    }
    // The type-ahead search passes over a heading of the same letter.
    lista->setCurrentIndex(fila(5));
    QTest::keyClick(lista, Qt::Key_E);
    EXPECT_NE(lista->currentIndex().row(), 4);

    QAccessibleInterface* vista = QAccessible::queryAccessibleInterface(lista);
    ASSERT_NE(vista, nullptr);
    ASSERT_GE(vista->childCount(), 6);
    EXPECT_EQ(vista->child(0)->text(QAccessible::Name), QStringLiteral("Rechazados"));
    EXPECT_EQ(vista->child(1)->text(QAccessible::Name), QStringLiteral("Gasto, ") + kMotivoLargo);
}

TEST_F(Secciones, LosDivisoresVanEntreFilasYNuncaJuntoAUnEncabezado) {
    const QColor linea = Theme::color(&ColorRoles::outlineVariant);
    auto divisorBajo = [&](const QImage& imagen, int row) {
        const QRect r = lista->visualRect(fila(row));
        return QColor(imagen.pixel(r.center().x(), r.bottom() - Space::xs / 2)) == linea;
    };
    const QImage sin = lista->viewport()->grab().toImage();
    lista->setDivisores(true);
    const QImage con = lista->viewport()->grab().toImage();
    struct Caso {
        int fila;
        bool divisor;
    };
    // Under the heading, before the next heading and under the last row: none.
    for (const Caso& c :
         {Caso{0, false}, Caso{1, true}, Caso{2, true}, Caso{3, false}, Caso{4, false}, Caso{5, false}}) {
        EXPECT_EQ(divisorBajo(con, c.fila), c.divisor) << "row " << c.fila;
        EXPECT_FALSE(divisorBajo(sin, c.fila)) << "row " << c.fila;
    }
}

// A model that builds its rows as they are painted answers the list's roles from its parts: a row
// whose line wraps takes the lines it needs, and a row that does not act ignores a click.
class FilasDePrueba : public FilasAlPintar {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

protected:
    QString tituloDe(int fila) const override { return QStringLiteral("Fila %1").arg(fila); }
    QString claveDe(int fila) const override { return QString::number(fila); }
    int lineasDe(int) const override { return 1; }
    FilaLista filaDe(int fila) const override {
        FilaLista f;
        f.titulo = tituloDe(fila);
        f.lineas = {{fila == 1 ? QStringLiteral("una nota larga ").repeated(12) : QStringLiteral("corta"),
                     Tone::Muted, fila == 1}};
        return f;
    }
    bool envuelveDe(int fila) const override { return fila == 1; }
    bool actuaDe(int fila) const override { return fila != 2; }
};

TEST(FilasAlPintarRoles, EnvuelveYActuaLleganALaLista) {
    QWidget ventana;
    ventana.resize(300, 400);
    auto* lista = new Lista(&ventana);
    lista->setGeometry(ventana.rect());
    FilasDePrueba modelo;
    lista->setModel(&modelo);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    EXPECT_EQ(modelo.index(1, 0).data(RolLista::envuelve), QVariant(true));
    EXPECT_EQ(modelo.index(0, 0).data(RolLista::envuelve), QVariant(false));
    EXPECT_EQ(modelo.index(2, 0).data(RolLista::actua), QVariant(false));
    EXPECT_EQ(modelo.index(0, 0).data(RolLista::actua), QVariant(true));

    EXPECT_EQ(lista->visualRect(modelo.index(0, 0)).height(), PintorFila::altura(1));
    EXPECT_GT(lista->visualRect(modelo.index(1, 0)).height(), PintorFila::altura(2))
        << "the wrapped note takes its lines";
    QSignalSpy activadas(lista, &Lista::activada);
    for (const int fila : {2, 0})
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(modelo.index(fila, 0)).center());
    ASSERT_EQ(activadas.size(), 1) << "only the row that acts";
    EXPECT_EQ(activadas.front().front().value<QModelIndex>().row(), 0);
}

TEST(ListaAcotada, UnTextoEnormeSeAcotaAntesDeMedirseOPintarse) {
    // Two megabytes with no space: wrapped or measured whole it would hold the list for minutes.
    const QString enorme(2 * 1024 * 1024, QLatin1Char('a'));
    ModeloLista modelo;
    EntradaLista e = conLinea(QStringLiteral("x"), enorme, true);
    e.fila.titulo = enorme;
    e.fila.valor = enorme;
    modelo.poner({e});
    const FilaLista& f = modelo.entrada(0).fila;
    for (const QString& t : {f.titulo, f.lineas[0].texto, f.valor})
        EXPECT_LE(t.size(), kTextoMostradoMaximo);
    EXPECT_LE(modelo.index(0, 0).data(Qt::AccessibleTextRole).toString().size(), 4 * kTextoMostradoMaximo);

    // A model that builds its rows at paint time hands the painter the whole text: it bounds it too.
    const int alto = PintorFila::altura(e.fila, 400);
    EXPECT_GT(alto, PintorFila::altura(1));
    EXPECT_LT(alto, 2000);
    for (const QString& t : PintorFila::textosCortados(e.fila, 400))
        EXPECT_LE(t.size(), kTextoMostradoMaximo);

    QWidget ventana;
    ventana.resize(400, 600);
    auto* lista = new Lista(&ventana);
    lista->setGeometry(ventana.rect());
    lista->setModel(&modelo);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    EXPECT_EQ(lista->visualRect(modelo.index(0, 0)).height(),
              PintorFila::altura(f, lista->viewport()->width()));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
