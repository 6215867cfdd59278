#pragma once

#include "platform/plugin_registrar.h"
#include "plugins/plugin_export.h"

// Keeps the session's secrets in the system keyring (with the application's private file where no
// keyring answers).
TAMAREL_PLUGIN_EXPORT void RegisterSecureStoragePlugin(tamarel::platform::PluginRegistrar* registrar);
