/*
 * The single Enlaces every caller of enlaces() shares, made on first use.
 */
#include "ui/enlaces.h"

namespace tamarel {

Enlaces& enlaces() {
    static Enlaces e;
    return e;
}

} // namespace tamarel
