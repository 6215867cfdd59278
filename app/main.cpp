#include "app_main.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "arranque.h"
#include "data/store/local_db.h"
#include "errors.h"
#include "platform/platform.h"
#include "programa_unico.h"
#include "services.h"
#include "tamarel_app.h"
#include "ui/actualizaciones.h"
#include "ui/cobrador/home_screen.h"
#include "ui/kit/primer_cuadro.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"
#include "ui/login_screen.h"
#include "ui/owner/owner_shell.h"

namespace tamarel {

namespace {

QVBoxLayout* layoutDe(QWidget* vista) {
    if (auto* layout = qobject_cast<QVBoxLayout*>(vista->layout()))
        return layout;
    auto* layout = new QVBoxLayout(vista);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void mostrarAviso(QWidget* vista, const QString& nombre, const QString& texto) {
    auto* label = new QLabel(texto);
    label->setObjectName(nombre);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layoutDe(vista)->addWidget(label);
    label->show();
}

void mostrarFallo(QWidget* vista, const QString& texto) {
    mostrarAviso(vista, QStringLiteral("falloInicio"), texto);
}

void traerAlFrente(QWidget* ventana) {
    ventana->setWindowState(ventana->windowState() & ~Qt::WindowMinimized);
    ventana->show();
    ventana->raise();
    ventana->activateWindow();
}

// Held for as long as the program runs.
ProgramaUnico* gUnico = nullptr;
// However the first screen goes, even if it is gone before it is drawn, a later start is answered
// from then on.
constexpr int kEscucharAlMasTardeMs = 1000;

} // namespace

QString textoDelFalloDeInicio(std::exception_ptr error) {
    const QString kAbrir = QStringLiteral("No se pudo abrir la base de datos local.\n\n");
    try {
        std::rethrow_exception(error);
    } catch (const LocalStoreException& e) {
        return kAbrir + QString::fromUtf8(e.what());
    } catch (const SchemaMismatchError& e) {
        return kAbrir + QString::fromUtf8(e.what());
    } catch (const FalloDeInicio& e) {
        return QStringLiteral("Tamarel no pudo iniciar.\n\n") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // For whoever looks into it; the user gets what to do.
        qWarning().noquote() << "Inicio fallido:" << QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Tamarel no pudo iniciar.\n\nCierre Tamarel y ábralo de nuevo; si sigue igual, "
                          "comuníquese con soporte técnico.");
}

Pantallas pantallasDelPrograma() {
    Pantallas p;
    p.ingreso = [] { return new LoginScreen(); };
    p.cobrador = [] { return new HomeScreen(); };
    p.dueno = [] { return new OwnerShell; };
    p.actualizando = [](Screen* siguiente) { return new ActualizandoScreen(siguiente); };
    p.vigilar = [](QWidget* child) { return new VigilaActualizaciones(child); };
    p.instalarAlArrancar = [] { return instalarAlArrancar(); };
    return p;
}

QCoro::Task<> appMain(QWidget* view, QStringList /*arguments*/) {
    QPointer<QWidget> vista(view);
    auto instalarTema = [] {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            Theme::install(*app);
    };

    // A second start on the same data folder shows the program already running, or says that it
    // is open when it does not answer.
    auto unico = std::make_unique<ProgramaUnico>(platform::appSupportDir());
    if (!unico->propio()) {
        instalarTema();
        const bool mostrada = co_await unico->pedirVentana();
        if (mostrada) {
            platform::exitProgram(0);
        } else if (vista) {
            mostrarAviso(vista, QStringLiteral("yaAbierto"),
                         QStringLiteral("Tamarel ya está abierto en este equipo. Use esa ventana, o "
                                        "ciérrela y abra Tamarel de nuevo."));
        }
        co_return;
    }
    unico->alPedirVentana([vista] {
        if (vista)
            traerAlFrente(vista->window());
    });
    gUnico = unico.release();

    // The store opens on its own thread while the theme and its fonts are set up here; the first
    // screen is still chosen only once the registry is whole.
    QCoro::Task<Services*> iniciando = Services::init();
    instalarTema();
    // While the store opens; the host shows the window first.
    Theme::abrirCarasComunes();
    Services* services = nullptr;
    std::exception_ptr fallo;
    try {
        services = co_await iniciando;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!services) {
        if (vista)
            mostrarFallo(vista, textoDelFalloDeInicio(fallo));
        gUnico->escuchar();
        co_return;
    }

    ponerEnlacesDelPrograma();
    const Pantallas pantallas = pantallasDelPrograma();
    const Arranque arranque = co_await elegirArranque(services->usuario, pantallas.instalarAlArrancar);
    if (!vista)
        co_return;
    auto* raiz = new TamarelApp(*services, construirInicio(arranque, pantallas), pantallas.vigilar, vista);
    layoutDe(vista)->addWidget(raiz);
    vista->window()->setWindowTitle(QStringLiteral("Tamarel"));
    raiz->show();
    // A later start is answered once this one's first screen is on view; until then it waits.
    despuesDelPrimerCuadro(raiz, [] { gUnico->escuchar(); });
    QTimer::singleShot(kEscucharAlMasTardeMs, gUnico, [] { gUnico->escuchar(); });
}

} // namespace tamarel
