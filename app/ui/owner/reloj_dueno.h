#pragma once

#include <QDateTime>
#include <functional>

namespace tamarel::owner {

// The moment in UTC; tests fix it.
QDateTime ahoraUtc();
void fijarAhora(std::function<QDateTime()> reloj);

} // namespace tamarel::owner
