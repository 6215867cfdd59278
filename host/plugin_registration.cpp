/*
 * Keeps a fixed, ordered table of the five platform plugins with their registration functions and
 * hands each one the engine's registrar for its own name.
 */
#include "plugin_registration.h"

#include "plugins/file_saving_plugin.h"
#include "plugins/file_selection_plugin.h"
#include "plugins/link_opening_plugin.h"
#include "plugins/pdf_printing_plugin.h"
#include "plugins/secure_storage_plugin.h"

namespace tamarel::host {

const std::array<PlatformPlugin, 5>& PlatformPlugins() {
    // A function-local static, built once on first use and shared by every call.
    static const std::array<PlatformPlugin, 5> plugins{{
        {"file_saving", &RegisterFileSavingPlugin},
        {"file_selection", &RegisterFileSelectionPlugin},
        {"secure_storage", &RegisterSecureStoragePlugin},
        {"pdf_printing", &RegisterPdfPrintingPlugin},
        {"link_opening", &RegisterLinkOpeningPlugin},
    }};
    return plugins;
}

void RegisterPlatformPlugins(engine::Engine* engine) {
    for (const PlatformPlugin& plugin : PlatformPlugins()) {
        std::unique_ptr<platform::PluginRegistrar> registrar =
            engine->registrarForPlugin(QString::fromUtf8(plugin.name));
        // The registrar is borrowed only for this call; its unique_ptr destroys it at the end of
        // the iteration.
        plugin.registerWith(registrar.get());
    }
}

} // namespace tamarel::host
