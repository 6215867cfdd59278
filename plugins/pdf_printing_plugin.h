#pragma once

#include "platform/plugin_registrar.h"
#include "plugins/plugin_export.h"

// Prints a PDF document given as bytes, through the system's print dialog.
TAMAREL_PLUGIN_EXPORT void RegisterPdfPrintingPlugin(tamarel::platform::PluginRegistrar* registrar);
