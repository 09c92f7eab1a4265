#pragma once

#include <cstdint>

namespace wdn::engine::project_layout {

// The hydraulic matrix (EPANET's Smatrix) in the guest's Project, as this build of the engine
// lays it out (types.h: Aii, Aij, F, temp, Ncoeffs, Order, Row, Ndx, XLNZ, NZSUB, LNZ, link,
// first); the rewrite of the translation checks the factorisation's and the linear
// solution's accesses at these offsets.
inline constexpr uint32_t aii = 4640;
inline constexpr uint32_t aij = 4644;
inline constexpr uint32_t f = 4648;
inline constexpr uint32_t ncoeffs = 4656;
inline constexpr uint32_t xlnz = 4672;
inline constexpr uint32_t nzsub = 4676;
inline constexpr uint32_t lnz = 4680;

}  // namespace wdn::engine::project_layout
