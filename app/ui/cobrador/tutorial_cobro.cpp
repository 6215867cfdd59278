/*
 * Builds and shows the collector home's guided tour. tutorialCobroSiPrimeraVez asks the local
 * store whether the signed-in user still has the tour pending. If so, the tour shows at once when
 * the home is visible; otherwise an AlMostrar filter waits for the home's first Show event.
 * mostrarTutorialCobro reuses or creates the home's TutorialHost and hands it the steps; when the
 * tour ends, the host's callback marks it seen in the store and clears the host.
 */
#include "ui/cobrador/tutorial_cobro.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "services.h"
#include "ui/tutorial_estado.h"

namespace tamarel {

// The first step has an empty target and so points at no widget; every later step targets one of
// the home's widgets through objetivoDe, in the order the steps are pushed.
std::vector<PasoTutorial> pasosTutorialCobro(const HomeScreen::ObjetivosTutorial& o, bool dueno) {
    std::vector<PasoTutorial> pasos;
    pasos.push_back(
        {{},
         QStringLiteral("Bienvenido a Tamarel"),
         QStringLiteral("Le mostramos en un minuto cómo trabajar con la app. Puede omitirlo cuando quiera."),
         {}});
    pasos.push_back(
        {objetivoDe(o.resumen),
         QStringLiteral("Su día de cobro"),
         QStringLiteral("Aquí ve lo que lleva cobrado hoy, lo que suman las cuotas del día y cuántos "
                        "clientes le faltan."),
         {}});
    pasos.push_back(
        {objetivoDe(o.filtros),
         QStringLiteral("A quién cobrarle"),
         QStringLiteral("La lista muestra a quién cobrarle hoy, con la mora primero. Toque un cliente "
                        "para registrar su pago."),
         {}});
    pasos.push_back(
        {objetivoDe(o.nuevo),
         QStringLiteral("Clientes, préstamos y gastos"),
         dueno ? QStringLiteral("Con «Nuevo» crea clientes, presta y registra gastos. Cada préstamo sale "
                                "de su capital y cada cobro vuelve a él.")
               : QStringLiteral("Con «Nuevo» crea clientes, presta y registra gastos. Cada préstamo sale "
                                "de la base de capital del dueño."),
         {}});
    pasos.push_back(
        {objetivoDe(o.caja),
         dueno ? QStringLiteral("Resumen") : QStringLiteral("Mi caja"),
         dueno ? QStringLiteral("El resumen del negocio, su capital, los clientes y las rutas. También se "
                                "abre tocando la tarjeta de «Cobrado hoy». En el computador funciona "
                                "igual.")
               : QStringLiteral("El efectivo que debería tener. Al final del día entrégueselo al dueño: "
                                "él cuenta y cierra la caja."),
         {}});
    pasos.push_back(
        {objetivoDe(o.sync),
         QStringLiteral("Funciona sin señal"),
         QStringLiteral("Todo se guarda en el celular y se envía solo cuando vuelve la conexión. Aquí ve "
                        "si falta algo por enviar."),
         {}});
    pasos.push_back(
        {objetivoDe(o.soporte),
         QStringLiteral("Soporte técnico"),
         QStringLiteral("¿Tiene dudas? Escríbanos por WhatsApp o correo desde aquí. Puede ver esta guía "
                        "otra vez en Configuración."),
         {}});
    return pasos;
}

namespace {

// Shows the tour the first time its home is shown, then goes away.
class AlMostrar : public QObject {
public:
    // Parented to the home, so it is deleted with the home even if no Show ever arrives.
    explicit AlMostrar(HomeScreen* home) : QObject(home), _home(home) { home->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _home && event->type() == QEvent::Show) {
            // Removed first, so that a later Show does not schedule the tour a second time before
            // deleteLater runs.
            _home->removeEventFilter(this);
            // After the show has finished, so that the home is visible.
            QTimer::singleShot(0, _home, [home = _home] { mostrarTutorialCobro(home); });
            deleteLater();
        }
        // Always false: the Show event still reaches the home.
        return false;
    }

private:
    HomeScreen* _home;
};

// Takes a QPointer because the home may be destroyed while the store is being asked.
QCoro::Task<> siPrimeraVez(QPointer<HomeScreen> home) {
    Services* s = Services::instance();
    // Without the registry or a signed-in user there is no one to ask about, so nothing shows.
    if (!s || !s->usuario)
        co_return;
    bool pendiente = false;
    try {
        pendiente = co_await EstadoTutorial::pendiente(*s->db, s->usuario->id);
    } catch (...) {
        co_return; // without the store the tour simply does not show
    }
    if (!home || !pendiente)
        co_return;
    if (home->isVisible()) {
        mostrarTutorialCobro(home);
        co_return;
    }
    // The answer came before the home was put on screen (it is asked from its constructor).
    new AlMostrar(home);
}

} // namespace

void tutorialCobroSiPrimeraVez(HomeScreen* home) {
    siPrimeraVez(QPointer<HomeScreen>(home));
}

void mostrarTutorialCobro(HomeScreen* home) {
    Services* s = Services::instance();
    // A call while the home is hidden does nothing, which is why the first-time path waits for the
    // Show event.
    if (!home || !s || !home->isVisible())
        return;
    // Only direct children are searched, so a replay reuses the host already over this home
    // instead of stacking a second one.
    auto* host = home->findChild<TutorialHost*>(QString(), Qt::FindDirectChildrenOnly);
    if (!host)
        host = new TutorialHost(home);
    // The callback holds a guarded pointer because the host may be gone by the time the tour ends.
    QPointer<TutorialHost> h(host);
    host->setAlTerminar([s, h] {
        if (s->usuario) {
            // Not awaited: the tour closes at once.
            [](LocalDb* db, QString id) -> QCoro::Task<> {
                try {
                    // A failure to store the mark is dropped without telling the user.
                    co_await EstadoTutorial::marcarVisto(*db, id);
                } catch (...) {
                }
            }(s->db.get(), s->usuario->id);
        }
        if (h)
            h->setPasos(std::nullopt);
    });
    // Only the role "dueno" counts as owner; with no user signed in, the collector texts are used.
    const bool dueno = s->usuario && s->usuario->rol == QLatin1String("dueno");
    // A replay while the tour shows starts it again from its first step.
    host->setPasos(std::nullopt);
    host->setPasos(pasosTutorialCobro(home->objetivosTutorial(), dueno));
}

} // namespace tamarel
