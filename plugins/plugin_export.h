#pragma once

// The plugin libraries export only their registration function; everything else stays inside.
#define TAMAREL_PLUGIN_EXPORT __attribute__((visibility("default")))
