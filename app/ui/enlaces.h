#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tamarel {

class Screen;

// How the sign-in reaches the two workspaces and the workspaces reach the sign-in, without any of
// them including another: the program's entry fills every slot once at start-up.
struct Enlaces {
    std::function<Screen*()> espacioCobro; // the collector home
    std::function<Screen*()> espacioDueno; // the owner shell
    // The sign-in, with the notice a sign-out leaves (none: no notice).
    std::function<Screen*(std::optional<QString> aviso)> ingreso;
    // The owner console's export and import section, for the settings of every role but "cobrador".
    std::function<QWidget*()> seccionExportar;
};

Enlaces& enlaces();

} // namespace tamarel
