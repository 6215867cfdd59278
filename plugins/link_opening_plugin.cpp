/*
 * Installs a Qt link opener in the registrar; a null registrar is ignored.
 */
#include "plugins/link_opening_plugin.h"

#include "platform/qt_platform.h"

void RegisterLinkOpeningPlugin(tamarel::platform::PluginRegistrar* registrar) {
    if (registrar)
        registrar->setLinkOpener(std::make_unique<tamarel::platform::QtLinkOpener>());
}
