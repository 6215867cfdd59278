#pragma once

#include <QString>

// Values put into request paths and queries. A path is always a fixed route followed by values
// encoded here, so that an id, a search text or a date can never change the route or add a
// parameter of its own.
namespace tamarel {

// One path segment: every byte outside the unreserved characters of RFC 3986 is percent-encoded
// from UTF-8 ("/" included), so "a/b" stays one segment. A segment "." or ".." cannot be encoded
// (URLs decode "%2E"): the client refuses a path that holds one as invalid.
QString codificarSegmento(const QString& valor);

// One query value: like a segment, and with `espaciosComoMas` a space becomes "+" (the form the
// clients search sends); a "+" typed by the user is always encoded.
QString codificarConsulta(const QString& valor, bool espaciosComoMas = false);

} // namespace tamarel
