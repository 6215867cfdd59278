/*
 * Builds the owner's guided tour as an ordered list of steps, each holding a target, a title, a
 * text and an optional action. Targets that point at navigation icons are wrapped so the shell's
 * lookup runs each time the tour measures, not once at build time. Actions bring a page forward
 * through the shell's switcher, so a target that lives on that page can exist before it is
 * measured. Working alone drops the collector and cash-box steps, which leaves six steps instead
 * of eight.
 */
#include "ui/owner/tutorial_dueno.h"

namespace tamarel {

namespace {

// These page indexes are handed to the shell's destino and ir callbacks, so each must name the
// same page the shell numbers that way.
constexpr int kResumen = 0;
constexpr int kCapital = 1;
constexpr int kClientes = 2;
constexpr int kEquipo = 3;
constexpr int kCaja = 4;
constexpr int kSoporte = 5;

} // namespace

std::vector<PasoTutorial> pasosTutorialDueno(DestinosDueno d, bool solo) {
    // Looked up on every measurement: the shell rebuilds its destinations and switches layouts.
    auto destino = [buscar = d.destino](int pagina) -> ObjetivoTutorial {
        // The lookup is copied into the target, so an empty lookup gives a target that returns
        // null instead of calling an empty function.
        return [buscar, pagina]() -> QWidget* { return buscar ? buscar(pagina) : nullptr; };
    };
    auto ir = [abrir = d.ir](int pagina) -> std::function<void()> {
        return [abrir, pagina] {
            // An empty switcher turns the step's action into a no-op.
            if (abrir)
                abrir(pagina);
        };
    };

    std::vector<PasoTutorial> pasos;
    // The welcome step has no target and no action.
    pasos.push_back({{},
                     QStringLiteral("Bienvenido a Tamarel"),
                     QStringLiteral("Le mostramos en un minuto los primeros pasos para empezar a prestar. "
                                    "Puede omitirlo cuando quiera."),
                     {}});
    // This target comes from a tutorial key rather than a navigation icon; its action opens the
    // capital page first, because the target is on that page.
    pasos.push_back(
        {ClavesTutorial::capitalAgregar().objetivo(), QStringLiteral("Registre su base de capital"),
         QStringLiteral("Es el dinero con el que empieza a prestar. Sin base nadie puede prestar. "
                        "Cada préstamo sale de aquí, lo haga usted o un cobrador, y cada cobro "
                        "vuelve aquí."),
         ir(kCapital)});
    // Both texts lead to the team page; only the wording changes with the work mode.
    pasos.push_back(
        {ClavesTutorial::equipoRuta().objetivo(), QStringLiteral("Cree una ruta"),
         solo ? QStringLiteral("Una ruta agrupa a sus clientes (por ejemplo: Centro, Barrio Norte). Usted la "
                               "trabaja desde el celular.")
              : QStringLiteral("Una ruta agrupa a los clientes que visita un cobrador (por ejemplo: Centro, "
                               "Barrio Norte). Las rutas sin cobrador las trabaja usted."),
         ir(kEquipo)});
    // Skipped when working alone, because there is no collector to add.
    if (!solo)
        pasos.push_back(
            {ClavesTutorial::equipoCobrador().objetivo(), QStringLiteral("Agregue a su cobrador"),
             QStringLiteral("Créele un usuario y una clave, asígnele la ruta y, si quiere, su "
                            "sueldo mensual o quincenal. Él entra con ese usuario en su celular."),
             ir(kEquipo)});
    // Navigation icons are visible from any page, so this step and the ones after it carry no
    // action.
    pasos.push_back({destino(kClientes),
                     QStringLiteral("Clientes y préstamos"),
                     QStringLiteral("Aquí están todos sus clientes y créditos. Sus cobradores también crean "
                                    "clientes y prestan desde el celular, incluso sin señal."),
                     {}});
    // Skipped when working alone, because there is no cash box to close.
    if (!solo)
        pasos.push_back(
            {destino(kCaja),
             QStringLiteral("La caja de cada día"),
             QStringLiteral("Entregue base en efectivo a sus cobradores y, al final del día, cierre "
                            "la caja de cada uno. Solo usted puede cerrar cajas."),
             {}});
    pasos.push_back(
        {destino(kResumen),
         QStringLiteral("El resumen"),
         QStringLiteral("Plata en la calle, por cobrar, recaudo, mora, intereses, gastos y utilidad "
                        "del negocio, por fechas y por ruta."),
         {}});
    pasos.push_back(
        {destino(kSoporte),
         QStringLiteral("Soporte técnico"),
         QStringLiteral("¿Dudas? Escríbanos por WhatsApp o correo. Puede ver esta guía otra vez en "
                        "Configuración. Ahora empiece por su base de capital."),
         {}});
    return pasos;
}

} // namespace tamarel
