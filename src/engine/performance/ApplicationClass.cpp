/*
 * Judges random read, random write and sustained write figures against the table of application
 * classes, and words the result. ApplicationClassOf gives the verdict; ApplicationClassText calls
 * it, then picks the table row to compare with. Both rely on the table running from the least to
 * the most demanding class.
 */
#include "engine/performance/ApplicationClass.h"

#include "engine/performance/FigureText.h"
#include "engine/performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"

namespace engine {

namespace {

bool Meets(const TApplicationFigures& figures, const TApplicationThreshold& threshold) {
    return figures.randomReadIops >= threshold.readIops && figures.randomWriteIops >= threshold.writeIops &&
           figures.sustainedWriteBytesPerSecond >= threshold.sustainedWriteBytesPerSecond;
}

// Equality counts as reached, as in Meets, so the sign shown agrees with the verdict.
std::string_view Against(std::int64_t figure, std::int64_t threshold) { return figure >= threshold ? "≥" : "<"; }

}  // namespace

TApplicationClass ApplicationClassOf(const TApplicationFigures& figures) {
    // One negative figure is enough to withhold the verdict, even if the other two meet a class.
    if (figures.randomReadIops < 0 || figures.randomWriteIops < 0 || figures.sustainedWriteBytesPerSecond < 0)
        return TApplicationClass::Unknown;
    // The last row met wins. With 4,500 reads, 1,900 writes and 20 MB/s, A1 is met and A2 is not,
    // so A1 stays.
    TApplicationClass met = TApplicationClass::None;
    for (const TApplicationThreshold& threshold : ApplicationThresholds)
        if (Meets(figures, threshold)) met = threshold.appClass;
    return met;
}

std::string ApplicationClassText(const TApplicationFigures& figures) {
    const TApplicationClass met = ApplicationClassOf(figures);
    if (met == TApplicationClass::Unknown) return std::string(texts::ApplicationClassUnknown);
    // The first row is the default, so with no class met the figures are set against A1, the
    // nearest goal.
    const TApplicationThreshold* shown = &ApplicationThresholds[0];
    for (const TApplicationThreshold& threshold : ApplicationThresholds)
        if (threshold.appClass == met) shown = &threshold;
    const std::string name = met == TApplicationClass::None ? std::string(texts::NoApplicationClass)
                                                            : std::string(shown->name);
    // The arguments are positional: the name, then figure, sign and threshold for each of the
    // three measures.
    return platform::FormatText(
        texts::ApplicationClassFigures,
        {name, CountText(figures.randomReadIops), std::string(Against(figures.randomReadIops, shown->readIops)),
         CountText(shown->readIops), CountText(figures.randomWriteIops),
         std::string(Against(figures.randomWriteIops, shown->writeIops)), CountText(shown->writeIops),
         DecimalRateText(figures.sustainedWriteBytesPerSecond),
         std::string(Against(figures.sustainedWriteBytesPerSecond, shown->sustainedWriteBytesPerSecond)),
         WholeDecimalRateText(shown->sustainedWriteBytesPerSecond)});
}

std::string_view ApplicationClassCode(TApplicationClass appClass) {
    switch (appClass) {
        case TApplicationClass::None: return "none";
        case TApplicationClass::A1: return "a1";
        case TApplicationClass::A2: return "a2";
        case TApplicationClass::Unknown: return "unknown";
    }
    return "unknown";
}

}  // namespace engine
