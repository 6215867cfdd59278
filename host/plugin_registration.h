#pragma once

#include "engine.h"

#include <array>

namespace tamarel::host {

using PluginRegistrationFunction = void (*)(platform::PluginRegistrar* registrar);

struct PlatformPlugin {
    const char* name;
    PluginRegistrationFunction registerWith;
};

// The five platform plugins, in the order they are registered.
const std::array<PlatformPlugin, 5>& PlatformPlugins();

// Hands each plugin the engine's registrar of its own name, in order.
void RegisterPlatformPlugins(engine::Engine* engine);

} // namespace tamarel::host
