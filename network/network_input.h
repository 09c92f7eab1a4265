#pragma once

#include <string>

namespace wdn {

// The network file, read once into memory; the line functions of the readers work on it.
// (Layout of the members is the network library's own business.)
struct NetworkInput;

}  // namespace wdn
