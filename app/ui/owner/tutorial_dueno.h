#pragma once

#include <functional>
#include <vector>

#include "ui/kit/tutorial.h"

class QWidget;

namespace tamarel {

// What the owner's steps point at and do, given by the shell.
struct DestinosDueno {
    // The icon of a page's navigation destination in the layout shown, or null while it has none.
    std::function<QWidget*(int pagina)> destino;
    // Brings a page forward for a step whose target lives on it.
    std::function<void(int pagina)> ir;
};

// The owner console's guided tour: eight steps, or six when the owner works alone (no collector
// to add, no cash box to close).
std::vector<PasoTutorial> pasosTutorialDueno(DestinosDueno destinos, bool trabajaSolo);

} // namespace tamarel
