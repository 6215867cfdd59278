/*
 * Installs a Qt file picker in the registrar; a null registrar is ignored.
 */
#include "plugins/file_selection_plugin.h"

#include "platform/qt_platform.h"

void RegisterFileSelectionPlugin(tamarel::platform::PluginRegistrar* registrar) {
    if (registrar)
        registrar->setFilePicker(std::make_unique<tamarel::platform::QtFilePicker>());
}
