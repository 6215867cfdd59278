/*
 * Gives every caller one KitAvisos, made on first use and never deleted.
 */
#include "ui/kit/kit_avisos.h"

namespace tamarel {

KitAvisos& KitAvisos::instance() {
    static auto* avisos = new KitAvisos;
    return *avisos;
}

} // namespace tamarel
