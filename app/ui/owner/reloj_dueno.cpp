/*
 * Holds a replaceable clock: ahoraUtc calls the function last given to fijarAhora, and reads the
 * system UTC time while that function is empty.
 */
#include "ui/owner/reloj_dueno.h"

namespace tamarel::owner {

namespace {
std::function<QDateTime()>& relojAhora() {
    static std::function<QDateTime()> r;
    return r;
}
} // namespace

QDateTime ahoraUtc() {
    return relojAhora() ? relojAhora()() : QDateTime::currentDateTimeUtc();
}

void fijarAhora(std::function<QDateTime()> reloj) {
    relojAhora() = std::move(reloj);
}

} // namespace tamarel::owner
