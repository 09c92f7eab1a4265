/*
 * Streams an identifier through its view, wherever its bytes are held.
 */
#include "graph/compact_id.h"

#include <ostream>

namespace wdn {

std::ostream& operator<<(std::ostream& out, const CompactId& id) { return out << id.view(); }

}  // namespace wdn
