/*
 * Switches the registrar to system secure storage; null registrars are ignored.
 */
#include "plugins/secure_storage_plugin.h"

void RegisterSecureStoragePlugin(tamarel::platform::PluginRegistrar* registrar) {
    if (registrar)
        registrar->useSystemSecureStorage();
}
