#pragma once

#include <memory>
#include <string>

#include "support/fake_server.h"

namespace tamarel::devserver {

struct DemoOptions {
    std::string claveDueno;
    std::string claveCobrador;
};

// The demo users' sign-in names.
inline constexpr const char kDemoDueno[] = "dueno";
inline constexpr const char kDemoCobrador[] = "cobrador";

// Seeds `server` with a business, its owner and collector and their working data. What it gives
// keeps the demo's routes alive and must live as long as the server.
std::shared_ptr<void> seedDemo(test::FakeServer& server, const DemoOptions& options);

} // namespace tamarel::devserver
