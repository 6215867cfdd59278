#pragma once

#include "platform/plugin_registrar.h"
#include "plugins/plugin_export.h"

// Lets the user choose one file to open, through the system's open dialog.
TAMAREL_PLUGIN_EXPORT void RegisterFileSelectionPlugin(tamarel::platform::PluginRegistrar* registrar);
