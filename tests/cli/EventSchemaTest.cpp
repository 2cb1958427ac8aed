// The --json events between their two ends: what the command line's report
// writes for each event kind and each code, the windows' readers read back as
// it was meant; a round's plan stays one short line and draws the same map as
// its places one by one.
#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capacityprobe/ProbeCells.h"
#include "capacityprobe/ProbeEvent.h"
#include "cli/ConsoleReport.h"
#include "engine/EventSchema.h"
#include "engine/probe/ProbePlan.h"
#include "platform/EventOutput.h"
#include "support/TempDir.h"
#include "surfacescan/SurfaceEvent.h"

namespace {

namespace events = engine::events;
using engine::TOutcome;
using engine::TTestId;

// Drives a console report by hand, has it write its JSON events to a temporary file, and parses
// each line back with the readers the windows use. A case calls StartSurface or StartProbe first,
// then the report call under test; Written returns the lines, and Surface or Probe keeps the
// events of one kind for comparison with what the report was told. Another test expands a round's
// plan and compares two cell maps, one marked from the places and one from the plan. The last test
// leaves the report out and feeds impossible plans straight to the cell map.
constexpr std::int64_t GiB = std::int64_t{1} << 30;
constexpr std::int64_t TiB = std::int64_t{1} << 40;

// The lines a report writes, through a real event output into a file.
std::vector<std::string> Written(const std::function<void(cli::TConsoleReport&)>& drive) {
    // Declared before everything that uses the file and destroyed after it; the lines are returned
    // by value, so nothing refers to the folder once it is gone.
    const testsupport::TempDir folder;
    const std::string path = folder / "events.json";
    {
        // The report is handed the address of this output, so the output is declared first and
        // destroyed last. The inner scope ends both before the file is opened for reading below.
        platform::TEventOutput output(path, {});
        cli::TConsoleReport report({true, false}, nullptr, &output);
        drive(report);
    }
    // Binary mode keeps the bytes as written, which matters for the accented text. std::getline
    // drops the line feed and still returns a last line that lacks one.
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The event type is given by the caller and the kind type is deduced. A line the parser refuses,
// or one of another kind, is dropped without failing anything, so callers must check the number of
// events found before they index the result.
template <class TEvent, class TKind>
std::vector<TEvent> Read(const std::vector<std::string>& lines, std::optional<TEvent> (*parse)(const QByteArray&),
                         TKind kind) {
    std::vector<TEvent> found;
    for (const std::string& line : lines)
        if (const std::optional<TEvent> event = parse(QByteArray::fromStdString(line)); event && event->kind == kind)
            found.push_back(*event);
    return found;
}

std::vector<TSurfaceEvent> Surface(const std::vector<std::string>& lines, TSurfaceEventKind kind) {
    return Read<TSurfaceEvent>(lines, &ParseSurfaceEvent, kind);
}

std::vector<TProbeEvent> Probe(const std::vector<std::string>& lines, TProbeEventKind kind) {
    return Read<TProbeEvent>(lines, &ParseProbeEvent, kind);
}

const std::string Device = "/dev/sdz";
const std::string Journal = "/var/lib/disktest/sdz.journal";

// The size and the sector sizes are given only by SurfaceOpened, so both calls come before any
// event a test wants to look at. The 512 is what the reader must return as the logical sector.
void StartSurface(cli::TConsoleReport& report, std::int64_t size = 8 * GiB) {
    report.TestStarted(TTestId::Surface, Device);
    report.SurfaceOpened({Device, size, 512, 4096});
}

// The last three values are the bytes of a place, the number of places and the journal path; the
// probe test_started case expects to read 4096, 42 and Journal back from one event.
void StartProbe(cli::TConsoleReport& report, std::int64_t size = 8 * GiB) {
    report.TestStarted(TTestId::Capacity, Device);
    report.ProbeOpened({Device, size, 512, 4096, 42, Journal});
}

}  // namespace

// Every value of every enum has one code of its own, and the code gives the value back.
TEST(EventSchema, EveryCodeNamesOneValue) {
    // A generic lambda, because each table has its own value type; T is taken from the entry so
    // that FromCode looks in the matching table.
    const auto check = [](const auto& table) {
        std::set<std::string_view> codes;
        for (const auto& coded : table) {
            using T = decltype(coded.value);
            EXPECT_FALSE(coded.code.empty());
            // insert reports false in second when the code is already in the set, so a duplicate
            // within one table fails here. The set is new for each table, so two tables may share
            // a code.
            EXPECT_TRUE(codes.insert(coded.code).second) << coded.code << " twice";
            // Checked in both directions: if two entries shared a value, Code could return only
            // one of their codes and the other entry would fail here.
            EXPECT_EQ(events::Code(coded.value), coded.code);
            EXPECT_EQ(events::FromCode<T>(coded.code), coded.value) << coded.code;
            // One extra letter must be enough for a refusal, which catches a lookup that compares
            // only the beginning of the text.
            EXPECT_EQ(events::FromCode<T>(std::string(coded.code) + "x"), std::nullopt);
        }
    };
    // A code table added to the schema has to be added to this list too, or its codes go
    // unchecked.
    check(events::TestCodes);
    check(events::OutcomeCodes);
    check(events::StepCodes);
    check(events::EarlyStopCodes);
    check(events::SurfaceStateCodes);
    check(events::ProbePhaseCodes);
    check(events::PlaceStateCodes);
    check(events::VerdictCodes);
    check(events::HealthVerdictCodes);
    check(events::HealthStateCodes);
    check(events::SelfTestKindCodes);
    check(events::SelfTestResultCodes);
    EXPECT_EQ(events::FromCode<TOutcome>(""), std::nullopt);
}

// One case per event kind and code the windows read: what the report is told, and what the reader must find.
TEST(EventSchema, EveryEventAndCodeWrittenIsReadBack) {
    // A fatal assertion inside check returns from that function only, so after a failed case the
    // loop at the end still runs the ones that follow.
    struct TCase {
        std::string name;
        std::function<void(cli::TConsoleReport&)> drive;
        std::function<void(const std::vector<std::string>&)> check;
    };
    std::vector<TCase> cases = {
        {"surface test_started", [](auto& r) { StartSurface(r, 8 * GiB + 512); },
         [](const auto& lines) {
             const auto found = Surface(lines, TSurfaceEventKind::TestStarted);
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].path.toStdString(), Device);
             // The odd 512 bytes set this size apart from the helper's default and show that it is
             // not rounded to the 4096-byte sector.
             EXPECT_EQ(found[0].size, 8 * GiB + 512);
             EXPECT_EQ(found[0].logicalSector, 512);
         }},
        {"surface speed",
         [](auto& r) {
             StartSurface(r);
             // The interval is given by its two ends and a duration in nanoseconds, while the
             // event holds a start, a length and a rate: from 1 GiB to 2 GiB in 4,000,000,000 ns
             // is 1 GiB in 4 s, that is 268,435,456 bytes a second.
             r.SpeedInterval({engine::TStep::ScanningSurface, GiB, 2 * GiB, 4'000'000'000});
         },
         [](const auto& lines) {
             const auto found = Surface(lines, TSurfaceEventKind::Speed);
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].offset, GiB);
             EXPECT_EQ(found[0].length, GiB);
             EXPECT_EQ(found[0].bytesPerSecond, GiB / 4);
         }},
        {"surface progress",
         [](auto& r) {
             StartSurface(r);
             // A progress object goes out a second after the last at most.
             std::this_thread::sleep_for(std::chrono::milliseconds(1100));
             r.SurfaceRegion({0, GiB, 1'000'000, engine::TSurfaceState::Normal});
         },
         [](const auto& lines) {
             const auto found = Surface(lines, TSurfaceEventKind::Progress);
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].done, GiB);
             EXPECT_EQ(found[0].total, 8 * GiB);
             // The wait of 1.1 s in the drive leaves a margin of 0.1 s over this bound. Only a
             // lower bound is checked, since a loaded machine can take longer.
             EXPECT_GE(found[0].seconds, 1.0);
         }},
        {"surface error",
         [](auto& r) {
             StartSurface(r);
             r.ErrorLine("Lecture de /dev/sdz", "Erreur d'entrée/sortie");
         },
         [](const auto& lines) {
             const auto found = Surface(lines, TSurfaceEventKind::Error);
             ASSERT_EQ(found.size(), 1u);
             // Accents, a slash and an apostrophe have to survive the JSON and the UTF-8
             // conversion. The test looks for the message inside the line, so the wording around
             // it may change.
             EXPECT_TRUE(found[0].line.contains(QStringLiteral("Erreur d'entrée/sortie"))) << found[0].line.toStdString();
         }},
        {"probe test_started", [](auto& r) { StartProbe(r, 16 * GiB); },
         [](const auto& lines) {
             const auto found = Probe(lines, TProbeEventKind::TestStarted);
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].path.toStdString(), Device);
             EXPECT_EQ(found[0].size, 16 * GiB);
             EXPECT_EQ(found[0].logicalSector, 512);
             EXPECT_EQ(found[0].placeBytes, 4096);
             EXPECT_EQ(found[0].places, 42);
             EXPECT_EQ(found[0].journal.toStdString(), Journal);
         }},
        {"probe round_planned",
         [](auto& r) {
             StartProbe(r);
             // These places are evenly spaced by 8192, so the plan must come back as a grid: 4096,
             // 4096 + 8192 = 12288 and 4096 + 2 × 8192 = 20480, with no separate offset left over.
             r.ProbeRoundPlanned(3, {4096, 12288, 20480});
         },
         [](const auto& lines) {
             const auto found = Probe(lines, TProbeEventKind::RoundPlanned);
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].round, 3);
             EXPECT_EQ(found[0].places, 3);
             EXPECT_EQ(found[0].plan.gridStart, 4096);
             EXPECT_EQ(found[0].plan.gridStep, 8192);
             EXPECT_EQ(found[0].plan.gridCount, 3);
             EXPECT_TRUE(found[0].plan.offsets.empty());
         }},
    };
    for (const std::string& kind : {std::string("error"), std::string("notice")}) {
        // kind is captured by value: the cases run after this loop, when the strings of its list
        // no longer exist.
        cases.push_back({"probe " + kind,
                         [kind](auto& r) {
                             StartProbe(r);
                             if (kind == "error") r.ErrorLine("Sonde de /dev/sdz", "Périphérique retiré");
                             else r.NoticeLine("Sonde de /dev/sdz", "Restauré");
                         },
                         [kind](const auto& lines) {
                             const auto found =
                                 Probe(lines, kind == "error" ? TProbeEventKind::Error : TProbeEventKind::Notice);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_TRUE(found[0].line.contains(QStringLiteral("Sonde de /dev/sdz")));
                         }});
    }
    // Indexed by the number of the engine's surface state, so the order here must follow that
    // enum. A state added there needs an entry here, or the lookup below reads past the end of the
    // array.
    const TRegionState regionStates[] = {TRegionState::Normal, TRegionState::Slow, TRegionState::VerySlow,
                                         TRegionState::NotRead, TRegionState::Unreadable};
    for (const auto& [state, code] : events::SurfaceStateCodes) {
        const TRegionState shown = regionStates[static_cast<int>(state)];
        cases.push_back({"region " + std::string(code),
                         [state = state](auto& r) {
                             StartSurface(r);
                             r.SurfaceRegion({GiB, 512 * 1024, 2'000'000, state});
                             r.TestEnded(TTestId::Surface, TOutcome::Stopped);
                         },
                         [shown](const auto& lines) {
                             const auto found = Surface(lines, TSurfaceEventKind::Region);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_EQ(found[0].state, shown);
                             EXPECT_EQ(found[0].offset, GiB);
                             EXPECT_EQ(found[0].length, 512 * 1024);
                         }});
    }
    for (const auto& [outcome, code] : events::OutcomeCodes) {
        cases.push_back({"surface summary " + std::string(code),
                         [outcome = outcome](auto& r) {
                             StartSurface(r);
                             // One region that was read and one that was not: the summary must
                             // count 1 GiB as read and keep the 4096 unreadable bytes apart, not
                             // add them to it.
                             r.SurfaceRegion({0, GiB, 2'000'000'000, engine::TSurfaceState::Normal});
                             r.SurfaceRegion({GiB, 4096, 1'000'000, engine::TSurfaceState::Unreadable});
                             r.TestEnded(TTestId::Surface, outcome);
                         },
                         [outcome = outcome](const auto& lines) {
                             const auto found = Surface(lines, TSurfaceEventKind::Summary);
                             ASSERT_EQ(found.size(), 1u);
                             // The code is turned back into the enum before it is compared, so the
                             // check fails both on a wrong outcome and on a text that is no
                             // outcome code.
                             EXPECT_EQ(events::FromCode<TOutcome>(found[0].result.toStdString()), outcome);
                             EXPECT_EQ(found[0].bytesRead, GiB);
                             EXPECT_EQ(found[0].unreadableBytes, 4096);
                             EXPECT_FALSE(found[0].text.isEmpty());
                         }});
        cases.push_back({"probe summary " + std::string(code) + " without a verdict",
                         [outcome = outcome](auto& r) {
                             StartProbe(r);
                             // ProbeFinished is not called here, so the report has no probe result
                             // when the test ends. The summary must still be written, whatever the
                             // outcome.
                             r.TestEnded(TTestId::Capacity, outcome);
                         },
                         [outcome = outcome](const auto& lines) {
                             const auto found = Probe(lines, TProbeEventKind::Summary);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_EQ(events::FromCode<TOutcome>(found[0].result.toStdString()), outcome);
                             EXPECT_TRUE(found[0].verdict.isEmpty());
                             // Zero is a valid sector number, so the absence of a last good sector
                             // is told by -1.
                             EXPECT_EQ(found[0].lastGoodSector, -1);
                         }});
    }
    for (const auto& [phase, code] : events::ProbePhaseCodes) {
        cases.push_back({"probe step " + std::string(code),
                         [phase = phase](auto& r) {
                             StartProbe(r);
                             r.ProbePhaseStarted(phase);
                         },
                         [phase = phase](const auto& lines) {
                             const auto found = Probe(lines, TProbeEventKind::Step);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_EQ(events::FromCode<engine::TProbePhase>(found[0].step.toStdString()), phase);
                         }});
    }
    // The same pairing by number as for the surface states: the order must follow the engine's
    // place states, with one entry for each of them.
    const TProbeCellState cellStates[] = {TProbeCellState::Kept, TProbeCellState::Overwritten, TProbeCellState::Lost,
                                          TProbeCellState::Unreadable};
    for (const auto& [state, code] : events::PlaceStateCodes) {
        const TProbeCellState shown = cellStates[static_cast<int>(state)];
        cases.push_back({"probe place " + std::string(code),
                         [state = state](auto& r) {
                             StartProbe(r);
                             // The place carries its offset, length and state; the round is passed
                             // apart from it, and the event must bring the four together.
                             engine::TPlaceResult place{3 * GiB, 4096, state};
                             r.ProbePlaceRead(place, 2);
                         },
                         [shown](const auto& lines) {
                             const auto found = Probe(lines, TProbeEventKind::Probe);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_EQ(found[0].state, shown);
                             EXPECT_EQ(found[0].offset, 3 * GiB);
                             EXPECT_EQ(found[0].length, 4096);
                             EXPECT_EQ(found[0].round, 2);
                         }});
    }
    for (const auto& [verdict, code] : events::VerdictCodes) {
        cases.push_back({"probe verdict " + std::string(code),
                         [verdict = verdict](auto& r) {
                             StartProbe(r);
                             engine::TProbeResult result;
                             result.verdict = verdict;
                             result.verdictKnown = true;
                             result.claimed = 8 * GiB;
                             result.capacity = 4 * GiB;
                             // Sectors are numbered from zero, so 4 GiB of 512-byte sectors is
                             // 8,388,608 sectors and the last one is 8,388,607.
                             result.lastGoodSector = 4 * GiB / 512 - 1;
                             result.summary = "Sonde de capacité : ...";
                             // The result is given before the end of the test, because the verdict
                             // and the outcome must come out in the same single summary.
                             r.ProbeFinished(result);
                             r.TestEnded(TTestId::Capacity, TOutcome::Failed);
                         },
                         [verdict = verdict](const auto& lines) {
                             const auto found = Probe(lines, TProbeEventKind::Summary);
                             ASSERT_EQ(found.size(), 1u);
                             EXPECT_EQ(events::FromCode<engine::TProbeVerdict>(found[0].verdict.toStdString()), verdict);
                             // The outcome is Failed for each verdict in the table, so this shows
                             // that the two codes travel in separate fields and neither is derived
                             // from the other.
                             EXPECT_EQ(found[0].result.toStdString(), events::Code(TOutcome::Failed));
                             EXPECT_EQ(found[0].claimed, 8 * GiB);
                             EXPECT_EQ(found[0].realCapacity, 4 * GiB);
                             EXPECT_EQ(found[0].lastGoodSector, 4 * GiB / 512 - 1);
                             EXPECT_EQ(found[0].text.toStdString(), "Sonde de capacité : ...");
                         }});
    }
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<std::string> lines = Written(test.drive);
        // Without this check a case that wrote nothing would skip the loop over its lines below.
        ASSERT_FALSE(lines.empty());
        test.check(lines);
        // Each line belongs to one tool: the other's reader takes none.
        for (const std::string& line : lines) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            EXPECT_FALSE(ParseSurfaceEvent(bytes) && ParseProbeEvent(bytes)) << line;
        }
    }
}

// A round's plan, as written and read back, marks on the map the cells its places mark one by one, and
// stays one short line for the largest devices.
TEST(EventSchema, ARoundPlanDrawsItsPlacesInOneShortLine) {
    // Only the claimed size is set; the other sizes keep their defaults, so the places depend on
    // the device size alone.
    const auto firstRound = [](std::int64_t claimed) {
        engine::TProbeSizes sizes;
        sizes.claimed = claimed;
        return engine::FirstRoundPlaces(sizes);
    };
    engine::TProbeSizes narrowing;
    narrowing.claimed = 64 * GiB;
    // The cases range from regular rounds to places with unequal gaps, a single place in the last
    // 4096 bytes of the device, and an empty round, which must come back as a plan without places.
    struct TCase {
        std::string name;
        std::int64_t size;
        std::vector<std::int64_t> places;
    } cases[] = {
        {"a 48 Mio image", 48 << 20, firstRound(48 << 20)},
        {"a 4 Tio disk", 4 * TiB, firstRound(4 * TiB)},
        {"a narrowing round", 64 * GiB, engine::NarrowingPlaces(narrowing, 31 * GiB, 33 * GiB)},
        {"places off any grid", 8 * GiB, {0, 4096, 1 << 20, 5 << 20, 6 * GiB}},
        {"one place", 8 * GiB, {8 * GiB - 4096}},
        {"none", 8 * GiB, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<std::string> lines = Written([&](cli::TConsoleReport& r) {
            StartProbe(r, test.size);
            r.ProbeRoundPlanned(1, test.places);
        });
        const auto planned = Probe(lines, TProbeEventKind::RoundPlanned);
        ASSERT_EQ(planned.size(), 1u);
        // The plan is the last thing the report is told, so its line is expected at the end of the
        // file.
        const std::string& line = lines.back();
        // The limit is the same for a 48 MiB image and a 4 TiB disk, so the length must not grow
        // with the number of places.
        EXPECT_LT(line.size(), 200u) << line;
        EXPECT_EQ(planned[0].places, static_cast<std::int64_t>(test.places.size()));

        // The places the plan stands for, in the probe's order.
        const events::TPlacePlan& plan = planned[0].plan;
        // The grid is expanded first and the separate offsets are appended after it. The
        // comparison below is between vectors, so the order counts as well as the set of places: a
        // plan that sorted or regrouped them would fail.
        std::vector<std::int64_t> places;
        for (std::int64_t i = 0; i < plan.gridCount; ++i) places.push_back(plan.gridStart + i * plan.gridStep);
        places.insert(places.end(), plan.offsets.begin(), plan.offsets.end());
        EXPECT_EQ(places, test.places);

        // The first map gets the places when it is reset; the second starts with none and is
        // marked from the plan alone. Both have the same device size and the same 4096-byte
        // places, so any difference comes from the plan.
        TProbeCells one, all;
        one.Reset(test.size, test.places, 4096);
        all.Reset(test.size, {}, 4096);
        all.MarkPlanned(plan, 4096);
        // Fatal, because the loop below uses one map's count to index both of them.
        ASSERT_EQ(all.Count(), one.Count());
        for (int cell = 0; cell < one.Count(); ++cell) ASSERT_EQ(all.State(cell), one.State(cell)) << "cell " << cell;
    }
}

// A plan that a damaged line makes absurd marks nothing outside the device and takes no time.
TEST(EventSchema, AnAbsurdPlanStaysInsideTheMap) {
    TProbeCells cells;
    // The map starts without a place, so each cell counted as waiting to be probed at the end was
    // marked by one of the calls below.
    cells.Reset(GiB, {}, 4096);
    const auto started = std::chrono::steady_clock::now();
    // The first place is at 512 MiB and the second would be at 1.5 GiB, beyond the device, so one
    // cell is marked. Multiplying the step by the count would give 2^82, which does not fit in 64
    // bits.
    cells.MarkPlanned({GiB / 2, GiB, std::int64_t{1} << 52, {}}, 4096);   // a count far past the end
    // With a step of zero, each of the 2^52 places falls at offset 0: one cell is marked, and a
    // loop that waits for the offset to pass the end would not finish.
    cells.MarkPlanned({0, 0, std::int64_t{1} << 52, {}}, 4096);           // no step
    // The grid covers only about 4 MB from -1 GiB and never reaches zero; the offset -4096 ends
    // where the device begins, and 2 GiB lies past its end. None of them may mark a cell.
    cells.MarkPlanned({-GiB, 4096, 1000, {-4096, 2 * GiB}}, 4096);         // outside the device
    // The start is in the last 4096 bytes and moves by one byte at a time, so thousands of starts
    // fall in the same cell before the end is reached.
    cells.MarkPlanned({GiB - 4096, 1, std::int64_t{1} << 52, {}}, 4096);  // a step finer than a cell
    // Going through 2^52 places one by one would take some 52 days at a billion a second, so the
    // bound fails if the count is followed literally.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    const auto tally = cells.Tally();
    EXPECT_EQ(tally[static_cast<int>(TProbeCellState::NotYetProbed)], 3);  // the middle, the first and the last cell
    // The remaining cells must be untouched, which also rules out a mark put in some other state.
    EXPECT_EQ(tally[static_cast<int>(TProbeCellState::NoPlace)], cells.Count() - 3);
}
