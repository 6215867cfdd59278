#pragma once

#include "platform/plugin_registrar.h"
#include "plugins/plugin_export.h"

// Saves bytes to a file the user chooses, through the system's save dialog.
TAMAREL_PLUGIN_EXPORT void RegisterFileSavingPlugin(tamarel::platform::PluginRegistrar* registrar);
