#include "engine/speed/SpeedFigures.h"

#include "engine/speed/SpeedClasses.h"
#include "engine/speed/SpeedTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

std::string Figures(const TSpeedSeries& series) {
    return platform::FormatText(texts::SpeedFigures, {FormatByteSize(series.Slowest()), FormatByteSize(series.Mean()),
                                                      FormatByteSize(series.Fastest())});
}

}  // namespace

std::vector<std::string> SpeedFigureLines(const TTestSpeeds& speeds) {
    std::vector<std::string> lines;
    if (!speeds.write.Empty()) lines.push_back(platform::FormatText(texts::WriteSpeed, {Figures(speeds.write)}));
    if (!speeds.read.Empty()) lines.push_back(platform::FormatText(texts::ReadSpeed, {Figures(speeds.read)}));
    // What a camera or a drone needs of a card: the speed its writes never fell below.
    if (!speeds.write.Empty()) lines.push_back(SustainedWriteText(speeds.write.Slowest()));
    return lines;
}

}  // namespace engine
