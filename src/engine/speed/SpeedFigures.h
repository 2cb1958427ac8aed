#pragma once
// A test's measured speeds as lines of text, for the report and the figures
// under the graph: "Vitesse d'écriture : min 9.80 Mo/s, moyenne 12.10 Mo/s,
// max 14.00 Mo/s", the same for the reads, then the slowest sustained write
// with the classes it meets. Nothing for a series without an interval. Pure.
#include <string>
#include <vector>

#include "engine/speed/SpeedSeries.h"

namespace engine {

std::vector<std::string> SpeedFigureLines(const TTestSpeeds& speeds);

}  // namespace engine
