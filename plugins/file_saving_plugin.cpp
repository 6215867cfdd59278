/*
 * Installs a Qt file saver in the registrar; a null registrar is ignored.
 */
#include "plugins/file_saving_plugin.h"

#include "platform/qt_platform.h"

void RegisterFileSavingPlugin(tamarel::platform::PluginRegistrar* registrar) {
    if (registrar)
        registrar->setFileSaver(std::make_unique<tamarel::platform::QtFileSaver>());
}
