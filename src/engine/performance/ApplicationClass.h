#pragma once
// The application performance classes of memory cards, from the random 4 KiB
// figures: A1 asks for 1,500 reads and 500 writes a second, A2 for 4,000 and
// 2,000, both with a sustained sequential write of 10 MB/s (10^6 bytes). The
// verdict names the highest class met and shows each figure against that
// class's threshold (against A1's when none is met). Pure.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class TApplicationClass { None, A1, A2, Unknown };

struct TApplicationThreshold {
    TApplicationClass appClass;
    std::string_view name;
    std::int64_t readIops;
    std::int64_t writeIops;
    std::int64_t sustainedWriteBytesPerSecond;
};

inline constexpr TApplicationThreshold ApplicationThresholds[] = {
    {TApplicationClass::A1, "A1", 1500, 500, 10'000'000},
    {TApplicationClass::A2, "A2", 4000, 2000, 10'000'000},
};

// The figures a verdict is drawn from; -1 where nothing trustworthy was measured.
struct TApplicationFigures {
    std::int64_t randomReadIops = -1;
    std::int64_t randomWriteIops = -1;
    std::int64_t sustainedWriteBytesPerSecond = -1;
};

// Unknown while a figure is missing.
TApplicationClass ApplicationClassOf(const TApplicationFigures& figures);

// "A2 (lecture aléatoire 5 012 IOPS ≥ 4 000, écriture aléatoire 2 480 IOPS ≥ 2 000,
// écriture séquentielle soutenue 21.30 Mo/s ≥ 10 Mo/s)", "aucune classe A (...)",
// or "classe A non établie : ..." while a figure is missing.
std::string ApplicationClassText(const TApplicationFigures& figures);

// The --json code: "a1", "a2", "none", "unknown".
std::string_view ApplicationClassCode(TApplicationClass appClass);

}  // namespace engine
