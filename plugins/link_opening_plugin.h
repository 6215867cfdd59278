#pragma once

#include "platform/plugin_registrar.h"
#include "plugins/plugin_export.h"

// Opens web and mail links in the system's handlers.
TAMAREL_PLUGIN_EXPORT void RegisterLinkOpeningPlugin(tamarel::platform::PluginRegistrar* registrar);
