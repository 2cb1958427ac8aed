#include <string_view>

#include "shell/ProgramTexts.h"
#include "shell/RateUnits.h"
#include "shell/Rounding.h"
#include "shell/StatusBar.h"
#include "shell/TestForm.h"
#include "utils/FileTools.h"

void TTestForm::UpdateThroughput(std::int64_t count) {
    FRateBytes += count;
    // The tick count of the block, as the engine told it. Unsigned 32-bit
    // arithmetic: the tick count wraps.
    const std::uint32_t limit = EventTick() - 5000u;
    if (limit <= FRateTick) return;  // the interval has not run for more than 5,000 ms

    const std::int64_t bytesTimesThousand = FRateBytes * 1000;
    const std::uint32_t elapsed = EventTick() - FRateTick;
    // While the tick count is below 5,000 the test above passes however little
    // time went by; with no time at all there is no rate yet, so the bytes stay
    // in the interval and the display is left alone.
    if (elapsed == 0) return;
    const std::int64_t perSecond =
        RoundHalfToEven(static_cast<long double>(bytesTimesThousand) / static_cast<long double>(elapsed));
    const std::int64_t perMinute = perSecond * 60;
    FRateBytes = 0;
    FRateTick = EventTick();
    StatusBar->SetPanelText(1, Text(FormatQuantity(RateUnits, 6, perMinute)));
}
