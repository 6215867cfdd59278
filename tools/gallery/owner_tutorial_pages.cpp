// The owner console's guided tour over the shell, step by step, in both layouts and for an owner
// who works alone, against its own copy of the demo business.
#include <QApplication>
#include <QPushButton>
#include <qcorotask.h>

#include "data/store/local_db.h"
#include "gallery.h"
#include "gallery_dueno.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tutorial.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;

using gallery::comoDueno;
using gallery::hastaQue;

namespace {

// The shell with its tour at step `paso`, its target measured.
void shellConTutorial(int paso, bool solo = false) {
    comoDueno({}, solo);
    Services* s = Services::instance();
    // Shown by a replay request, so that the first-time check cannot start it over.
    QCoro::waitFor(s->db->setMeta("tutorial_" + s->usuario->id.toStdString(), "1"));
    auto* shell = new OwnerShell;
    navegadorKey->resetTo(shell);
    hastaQue([shell] { return shell->capital().has_value(); });
    s->pedidosTutorial.set(s->pedidosTutorial.value() + 1);
    TutorialHost* host = shell->tutorial();
    for (int i = 0; i < paso; ++i)
        if (auto* b = host->tarjeta()->findChild<QPushButton*>(QStringLiteral("siguienteTutorial")))
            b->click();
    if (paso > 0)
        hastaQue([host] { return host->objetivo().has_value(); });
}

} // namespace

TAMAREL_GALLERY_PAGE(duenoTutorialInicio, "dueno-tutorial-inicio", 1100, 720) {
    shellConTutorial(0);
}

TAMAREL_GALLERY_PAGE(duenoTutorialCapital, "dueno-tutorial-capital", 1100, 720) {
    shellConTutorial(1);
}

TAMAREL_GALLERY_PAGE(duenoTutorialRuta, "dueno-tutorial-ruta", 1100, 720) {
    shellConTutorial(2);
}

TAMAREL_GALLERY_PAGE(duenoTutorialCobrador, "dueno-tutorial-cobrador", 1100, 720) {
    shellConTutorial(3);
}

// A destination of the rail, near the left edge: the card goes beside it.
TAMAREL_GALLERY_PAGE(duenoTutorialClientes, "dueno-tutorial-clientes", 1100, 720) {
    shellConTutorial(4);
}

// A destination of the bottom bar: the card goes above it.
TAMAREL_GALLERY_PAGE(duenoTutorialCajaAngosto, "dueno-tutorial-caja-angosto", 600, 820) {
    shellConTutorial(5);
}

TAMAREL_GALLERY_PAGE(duenoTutorialSoporteAngosto, "dueno-tutorial-soporte-angosto", 600, 820) {
    shellConTutorial(7);
}

TAMAREL_GALLERY_PAGE(duenoTutorialSolo, "dueno-tutorial-solo", 1000, 640) {
    shellConTutorial(2, true);
}

TAMAREL_GALLERY_PAGE(duenoTutorialSoloResumen, "dueno-tutorial-solo-resumen", 1000, 640) {
    shellConTutorial(4, true);
}
