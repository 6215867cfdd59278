#pragma once

#include <vector>

#include "ui/cobrador/home_screen.h"
#include "ui/kit/tutorial.h"

namespace tamarel {

// The seven steps of the collector home's guided tour; the role decides steps 4 and 5.
std::vector<PasoTutorial> pasosTutorialCobro(const HomeScreen::ObjetivosTutorial& objetivos, bool dueno);

// Shows the tour over `home` when its user has not seen it yet.
void tutorialCobroSiPrimeraVez(HomeScreen* home);
// Shows the tour over `home` from its first step, while the home is shown; ending or skipping it
// marks it seen for the signed-in user.
void mostrarTutorialCobro(HomeScreen* home);

} // namespace tamarel
