#include "zones/zone_colouring.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace wdn {

namespace {

// Tol's muted scheme, then his light scheme without its pale grey, too close to the map's
// background; both stay distinguishable under the common colour vision deficiencies.
constexpr const char* palette[] = {"#cc6677", "#332288", "#ddcc77", "#117733", "#88ccee", "#882255", "#44aa99",
                                   "#999933", "#aa4499", "#77aadd", "#ee8866", "#eedd88", "#ffaabb", "#99ddff",
                                   "#44bb99", "#bbcc33", "#aaaa00"};
constexpr int32_t palette_size = sizeof palette / sizeof palette[0];
constexpr int32_t muted_size = 9;  // the muted scheme: the colours preferred

}  // namespace

std::vector<int32_t> colourZones(size_t zone_count, const std::vector<ZonePair>& pairs) {
    std::vector<std::vector<int32_t>> neighbours(zone_count);
    for (const ZonePair& pair : pairs) {
        if (pair.first == pair.second) continue;
        neighbours[pair.first].push_back(pair.second);
        neighbours[pair.second].push_back(pair.first);
    }
    std::vector<int32_t> colour(zone_count, -1);
    std::vector<std::set<int32_t>> seen(zone_count);  // colours among a zone's neighbours
    std::vector<int32_t> used(muted_size, 0);
    for (size_t coloured = 0; coloured < zone_count; ++coloured) {
        size_t next = zone_count;
        for (size_t z = 0; z < zone_count; ++z) {
            if (colour[z] >= 0) continue;
            if (next == zone_count || seen[z].size() > seen[next].size() ||
                (seen[z].size() == seen[next].size() && neighbours[z].size() > neighbours[next].size()))
                next = z;
        }
        // Among the muted scheme's free colours the least used so far, so that zones far
        // apart also tend to differ; past it only when all of it is taken by neighbours.
        int32_t c = -1;
        for (int32_t k = 0; k < muted_size; ++k)
            if (seen[next].count(k) == 0 && (c < 0 || used[k] < used[c])) c = k;
        if (c < 0) {
            c = muted_size;
            while (seen[next].count(c) != 0) ++c;
        }
        colour[next] = c;
        if (c < muted_size) ++used[c];
        for (const int32_t other : neighbours[next]) seen[other].insert(c);
    }
    return colour;
}

std::string paletteColour(int32_t c) {
    if (c < palette_size) return palette[c];
    // HSL with saturation 0.65 and lightness 0.45, hue by the golden angle.
    const double hue = std::fmod(static_cast<double>(c - palette_size) * 137.508 + 20.0, 360.0) / 60.0;
    const double chroma = (1 - std::fabs(2 * 0.45 - 1)) * 0.65;
    const double second = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = chroma; g = second; break;
        case 1: r = second; g = chroma; break;
        case 2: g = chroma; b = second; break;
        case 3: g = second; b = chroma; break;
        case 4: r = second; b = chroma; break;
        default: r = chroma; b = second; break;
    }
    const double lift = 0.45 - chroma / 2;
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<int>(std::lround((r + lift) * 255)),
                  static_cast<int>(std::lround((g + lift) * 255)), static_cast<int>(std::lround((b + lift) * 255)));
    return colour;
}

}  // namespace wdn
