/*
 * Drives AsyncView<int> with loads whose outcome each test decides. `Cargas` builds a view whose
 * loader parks one promise per call, and `terminar` settles the i-th promise. A value of -2 makes
 * the load throw session-expired, any other negative throws offline, and anything else is shown in
 * a label named "valor". The `Carga` fixture places one view in a window and waits for its first
 * load. The tests then cover the spinner, a stale result, key changes, error pages with retry or
 * sign-in, the task `recargar` returns, and deleting the view mid-load.
 */
#include <QFuture>
#include <QPromise>
#include <QPushButton>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "errors.h"
#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/async_view.h"

using namespace tamarel;

namespace {

// A load that finds the session expired.
constexpr int kVencida = -2;

// Loads whose outcome the test decides, one promise per call of `cargar`.
struct Cargas {
    // Kept in call order, so index i is the view's i-th load.
    std::vector<std::shared_ptr<QPromise<int>>> pendientes;

    AsyncView<int>* vista() {
        return new AsyncView<int>(
            [this]() -> QCoro::Task<int> {
                auto p = std::make_shared<QPromise<int>>();
                p->start();
                pendientes.push_back(p);
                // The load stays suspended here until `terminar` settles this promise.
                const int v = co_await p->future();
                if (v == kVencida)
                    throw SessionExpiredException();
                if (v < 0)
                    throw OfflineException();
                co_return v;
            },
            [](QWidget*, const int& v, AsyncView<int>::Recargar) {
                auto* l = new QLabel(QString::number(v));
                l->setObjectName(QStringLiteral("valor"));
                return l;
            });
    }
    // `at` throws for a load that never started. The result is added before `finish`, so the
    // future resolves with the value.
    void terminar(std::size_t i, int valor) {
        pendientes.at(i)->addResult(valor);
        pendientes.at(i)->finish();
    }
};

class Carga : public ::testing::Test {
protected:
    void SetUp() override {
        view = cargas.vista();
        v.window.layout()->addWidget(view);
        // The view starts one load on its own, so every test begins with exactly one pending
        // promise.
        ASSERT_TRUE(test::waitUntil([&] { return cargas.pendientes.size() == 1; }));
    }
    QString valor() const {
        auto* l = view->findChild<QLabel*>(QStringLiteral("valor"));
        return l && l->isVisible() ? l->text() : QString();
    }
    bool spinner() const { return view->findChild<QWidget*>(QStringLiteral("spinner"))->isVisible(); }
    // The named part of the error page once it shows (the page is made with the first error).
    template <class T> T* deError(const char* nombre) const {
        T* w = nullptr;
        test::waitUntil([&] {
            w = view->findChild<T*>(QString::fromLatin1(nombre));
            return w && w->isVisible();
        });
        return w && w->isVisible() ? w : nullptr;
    }

    test::Ventana v;
    Cargas cargas;
    AsyncView<int>* view = nullptr;
};

TEST_F(Carga, muestraSpinnerYLuegoElContenido) {
    EXPECT_TRUE(spinner());
    cargas.terminar(0, 42);
    ASSERT_TRUE(test::waitUntil([&] { return valor() == QStringLiteral("42"); }));
    EXPECT_FALSE(spinner());
}

// `setKey` starts the second load synchronously. Load 1 ends first with 2, then load 0 ends with
// 1, and over a 300 ms window the label must keep showing 2.
TEST_F(Carga, unResultadoTardioNoTapaAlMasNuevo) {
    view->setKey(1);
    ASSERT_EQ(cargas.pendientes.size(), 2u);
    cargas.terminar(1, 2);
    ASSERT_TRUE(test::waitUntil([&] { return valor() == QStringLiteral("2"); }));
    cargas.terminar(0, 1);
    EXPECT_FALSE(test::waitUntil([&] { return valor() != QStringLiteral("2"); }, 300))
        << "the older load replaced the newer one";
}

// The initial key counts as 0, so setting 0 loads nothing; 3 loads once, and repeating 3 does not
// load again.
TEST_F(Carga, laMismaClaveNoVuelveACargarUnaNuevaSi) {
    view->setKey(0);
    EXPECT_EQ(cargas.pendientes.size(), 1u);
    view->setKey(3);
    EXPECT_EQ(cargas.pendientes.size(), 2u);
    view->setKey(3);
    EXPECT_EQ(cargas.pendientes.size(), 2u);
}

// -1 makes the load throw offline. Retry brings the spinner back at once and starts load 1.
TEST_F(Carga, errorConReintentar) {
    cargas.terminar(0, -1);
    auto* texto = deError<QLabel>("asyncError");
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(),
              QStringLiteral("Sin conexión con el servidor. Revise internet e intente de nuevo."));
    auto* reintentar = view->findChild<QPushButton*>(QStringLiteral("asyncRetry"));
    EXPECT_EQ(reintentar->text(), QStringLiteral("Reintentar"));
    reintentar->click();
    EXPECT_TRUE(spinner());
    ASSERT_EQ(cargas.pendientes.size(), 2u);
    cargas.terminar(1, 7);
    ASSERT_TRUE(test::waitUntil([&] { return valor() == QStringLiteral("7"); }));
}

// With a session handler installed, the button reads "Iniciar sesión" and passes the view to the
// handler without loading again. A later plain failure restores "Reintentar", which reloads (3
// loads in all). The handler is process-wide, so it is cleared at the end.
TEST_F(Carga, conLaSesionVencidaElBotonLlevaAlIngresoEnVezDeReintentar) {
    QWidget* desde = nullptr;
    AsyncViewBase::setAlVencerLaSesion([&desde](QWidget* w) { desde = w; });
    cargas.terminar(0, kVencida);
    auto* texto = deError<QLabel>("asyncError");
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(), QStringLiteral("La sesión venció. Inicie sesión de nuevo."));
    auto* boton = view->findChild<QPushButton*>(QStringLiteral("asyncRetry"));
    EXPECT_EQ(boton->text(), QStringLiteral("Iniciar sesión"));
    boton->click();
    EXPECT_EQ(desde, view);
    EXPECT_EQ(cargas.pendientes.size(), 1u) << "nothing is loaded again";

    // Another failure on the same view gets "Reintentar" back.
    desde = nullptr;
    view->recargar();
    ASSERT_EQ(cargas.pendientes.size(), 2u);
    cargas.terminar(1, -1);
    ASSERT_TRUE(test::waitUntil([&] { return texto->isVisible(); }));
    EXPECT_EQ(boton->text(), QStringLiteral("Reintentar"));
    boton->click();
    EXPECT_EQ(desde, nullptr);
    EXPECT_EQ(cargas.pendientes.size(), 3u);
    AsyncViewBase::setAlVencerLaSesion(nullptr);
}

TEST_F(Carga, sinNadieQueLleveAlIngresoLaSesionVencidaOfreceReintentar) {
    cargas.terminar(0, kVencida);
    auto* boton = deError<QPushButton>("asyncRetry");
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->text(), QStringLiteral("Reintentar"));
}

// The task from `recargar` stays unfinished until its load ends; here the load fails, leaving the
// view in Error.
TEST_F(Carga, recargarTerminaCuandoTerminaLaCarga) {
    cargas.terminar(0, 1);
    auto recarga = view->recargar();
    EXPECT_FALSE(recarga.isReady());
    cargas.terminar(1, -1);
    test::runTask(recarga);
    EXPECT_EQ(view->estado(), AsyncViewBase::Estado::Error);
}

// The view is deleted before its load ends, and over 300 ms no "valor" label may appear anywhere
// in the application.
TEST_F(Carga, cerrarLaVistaMientrasCargaNoRompeNada) {
    delete view;
    cargas.terminar(0, 5);
    // The finished load of a closed view builds nothing anywhere.
    const auto construido = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("valor"))
                return true;
        return false;
    };
    EXPECT_FALSE(test::waitUntil(construido, 300));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
