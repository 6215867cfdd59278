/*
 * Installs a Qt PDF printer in the registrar; a null registrar is ignored.
 */
#include "plugins/pdf_printing_plugin.h"

#include "platform/qt_platform.h"

void RegisterPdfPrintingPlugin(tamarel::platform::PluginRegistrar* registrar) {
    if (registrar)
        registrar->setPdfPrinter(std::make_unique<tamarel::platform::QtPdfPrinter>());
}
