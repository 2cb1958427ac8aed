#pragma once
// The --json events: one JSON object a line, each naming its "event" and its
// "test". Their names, their fields and the codes of their values are stated
// here once, for the command line that writes them and for the windows that
// read them back from their child; docs/command-line.md lists them for anyone
// else who reads them. A code is ASCII, lower case, and never changes once
// out: scripts depend on it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/health/HealthReading.h"
#include "engine/probe/ProbeJudgement.h"
#include "engine/TestObserver.h"

namespace engine::events {

// The "event" field.
namespace name {
inline constexpr std::string_view TestStarted = "test_started";
inline constexpr std::string_view File = "file";
inline constexpr std::string_view TempFile = "temp_file";
inline constexpr std::string_view EarlyStop = "early_stop";
inline constexpr std::string_view Step = "step";
inline constexpr std::string_view Speed = "speed";
inline constexpr std::string_view Progress = "progress";
inline constexpr std::string_view Error = "error";
inline constexpr std::string_view Notice = "notice";
inline constexpr std::string_view Region = "region";
inline constexpr std::string_view RoundPlanned = "round_planned";
inline constexpr std::string_view Probe = "probe";
inline constexpr std::string_view Summary = "summary";
// The health check (--sante): the device's health, then, for a self-test, its start, progress and end.
inline constexpr std::string_view Health = "health";
inline constexpr std::string_view SelfTest = "self_test";
// The benchmark's: where it measures, a run that starts, a cell's figures, the verdicts.
inline constexpr std::string_view PerformanceTarget = "perf_target";
inline constexpr std::string_view PerformanceRun = "perf_run";
inline constexpr std::string_view PerformanceCell = "perf_cell";
inline constexpr std::string_view PerformanceVerdict = "perf_verdict";
}  // namespace name

// The fields' keys.
namespace field {
inline constexpr std::string_view Event = "event";
inline constexpr std::string_view Test = "test";
inline constexpr std::string_view Path = "path";
inline constexpr std::string_view Size = "size";
inline constexpr std::string_view LogicalSector = "logical_sector";
inline constexpr std::string_view PhysicalSector = "physical_sector";
inline constexpr std::string_view PlaceBytes = "place_bytes";
inline constexpr std::string_view Places = "places";
inline constexpr std::string_view Journal = "journal";
inline constexpr std::string_view ReadToEnd = "read_to_end";
inline constexpr std::string_view BytesRead = "bytes_read";
inline constexpr std::string_view BytesWritten = "bytes_written";
inline constexpr std::string_view FilesTried = "files_tried";
inline constexpr std::string_view FilesCounted = "files_counted";
inline constexpr std::string_view Files = "files";
inline constexpr std::string_view Offset = "offset";
inline constexpr std::string_view Length = "length";
inline constexpr std::string_view Reason = "reason";
inline constexpr std::string_view Step = "step";
inline constexpr std::string_view From = "from";
inline constexpr std::string_view To = "to";
inline constexpr std::string_view Seconds = "seconds";
inline constexpr std::string_view BytesPerSecond = "bytes_per_second";
inline constexpr std::string_view MinWriteBytesPerSecond = "min_write_bytes_per_second";
inline constexpr std::string_view MinReadBytesPerSecond = "min_read_bytes_per_second";
inline constexpr std::string_view Done = "done";
inline constexpr std::string_view Total = "total";
inline constexpr std::string_view Line = "line";
inline constexpr std::string_view Context = "context";
inline constexpr std::string_view Message = "message";
inline constexpr std::string_view State = "state";
inline constexpr std::string_view Round = "round";
inline constexpr std::string_view GridStart = "grid_start";
inline constexpr std::string_view GridStep = "grid_step";
inline constexpr std::string_view GridCount = "grid_count";
inline constexpr std::string_view Offsets = "offsets";
inline constexpr std::string_view Result = "result";
inline constexpr std::string_view UnreadableBytes = "unreadable_bytes";
inline constexpr std::string_view NotReadBytes = "not_read_bytes";
inline constexpr std::string_view SlowRegions = "slow_regions";
inline constexpr std::string_view Verdict = "verdict";
inline constexpr std::string_view RealCapacityBytes = "real_capacity_bytes";
inline constexpr std::string_view ClaimedBytes = "claimed_bytes";
inline constexpr std::string_view LastGoodSector = "last_good_sector";
inline constexpr std::string_view Text = "text";
// The health event's: its state (HealthStateCodes), the identity, the verdict
// (HealthVerdictCodes) with its French word and reasons, the figures that matter
// ([{label, value}], French), the whole attribute table, the self-test log, and
// smartctl's own exit status and time.
inline constexpr std::string_view DeviceType = "device_type";
inline constexpr std::string_view Protocol = "protocol";
inline constexpr std::string_view ModelFamily = "model_family";
inline constexpr std::string_view Model = "model";
inline constexpr std::string_view Serial = "serial";
inline constexpr std::string_view Firmware = "firmware";
inline constexpr std::string_view CapacityBytes = "capacity_bytes";
inline constexpr std::string_view RotationRate = "rotation_rate";  // null unknown, 0 a solid-state drive
inline constexpr std::string_view SmartPassed = "smart_passed";    // null when the device gave no assessment
inline constexpr std::string_view VerdictText = "verdict_text";
inline constexpr std::string_view Reasons = "reasons";
inline constexpr std::string_view Figures = "figures";
inline constexpr std::string_view Label = "label";
inline constexpr std::string_view Value = "value";
inline constexpr std::string_view Attributes = "attributes";
inline constexpr std::string_view Id = "id";
inline constexpr std::string_view Name = "name";
inline constexpr std::string_view Worst = "worst";
inline constexpr std::string_view Threshold = "thresh";
inline constexpr std::string_view Raw = "raw";
inline constexpr std::string_view RawText = "raw_text";
inline constexpr std::string_view WhenFailed = "when_failed";
inline constexpr std::string_view SelfTests = "self_tests";
inline constexpr std::string_view Type = "type";
inline constexpr std::string_view Status = "status";
inline constexpr std::string_view Passed = "passed";
inline constexpr std::string_view Hours = "hours";
inline constexpr std::string_view SelfTestRunning = "self_test_running";
inline constexpr std::string_view SmartctlExitStatus = "smartctl_exit_status";
inline constexpr std::string_view SmartctlSeconds = "smartctl_seconds";
// The self_test event's: its kind (SelfTestKindCodes), its state ("started", "running", then a
// SelfTestResultCodes code), how far it is and the seconds left (null: unknown), the device's text.
inline constexpr std::string_view Kind = "kind";
inline constexpr std::string_view DonePercent = "done_percent";
inline constexpr std::string_view SecondsLeft = "seconds_left";
inline constexpr std::string_view Span = "span";
inline constexpr std::string_view RequestedSize = "requested_size";
inline constexpr std::string_view ReadOnly = "read_only";
inline constexpr std::string_view Runs = "runs";
inline constexpr std::string_view RunSeconds = "run_seconds";
inline constexpr std::string_view Cell = "cell";
inline constexpr std::string_view Run = "run";
inline constexpr std::string_view Bytes = "bytes";
inline constexpr std::string_view Operations = "operations";
inline constexpr std::string_view Nanoseconds = "nanoseconds";
inline constexpr std::string_view Iops = "iops";
inline constexpr std::string_view MeanLatencyNs = "mean_latency_ns";
inline constexpr std::string_view P99LatencyNs = "p99_latency_ns";
inline constexpr std::string_view SlowestBytesPerSecond = "slowest_bytes_per_second";
inline constexpr std::string_view RunsDone = "runs_done";
inline constexpr std::string_view WrongSectors = "wrong_sectors";
inline constexpr std::string_view FirstWrongOffset = "first_wrong_offset";
inline constexpr std::string_view SustainedWriteBytesPerSecond = "sustained_write_bytes_per_second";
inline constexpr std::string_view RandomReadIops = "random_read_iops";
inline constexpr std::string_view RandomWriteIops = "random_write_iops";
inline constexpr std::string_view ApplicationClass = "application_class";
inline constexpr std::string_view SpeedClassText = "speed_class_text";
inline constexpr std::string_view ApplicationClassText = "application_class_text";
}  // namespace field

inline constexpr std::string_view SelfTestStartedState = "started";
inline constexpr std::string_view SelfTestRunningState = "running";

// One value of an enum and its code.
template <class T>
struct TCoded {
    T value;
    std::string_view code;
};

// Each enum's codes, every value listed.
inline constexpr std::array<TCoded<TTestId>, 6> TestCodes{{
    {TTestId::FileAnalysis, "analysis"},
    {TTestId::FreeSpace, "free_space"},
    {TTestId::Surface, "surface"},
    {TTestId::Capacity, "capacity"},
    {TTestId::Performance, "performance"},
    {TTestId::Health, "health"},
}};
inline constexpr std::array<TCoded<TOutcome>, 4> OutcomeCodes{{
    {TOutcome::Passed, "passed"},
    {TOutcome::Failed, "failed"},
    {TOutcome::Stopped, "stopped"},
    {TOutcome::NotStarted, "not_started"},
}};
inline constexpr std::array<TCoded<TStep>, 8> StepCodes{{
    {TStep::ReadingFile, "read_files"},
    {TStep::InitialisingBuffer, "prepare"},
    {TStep::CreatingTempFile, "fill"},
    {TStep::TestingTempFile, "read_back"},
    {TStep::VerifyingTempFile, "verify"},
    {TStep::ScanningSurface, "surface"},
    {TStep::PreparingTestFile, "perf_prepare"},
    {TStep::Measuring, "perf_measure"},
}};
// A perf_cell's "state"; its "cell" is the code of engine::GridCells (seq1m_q8_read ...), and
// perf_verdict's "application_class" is one of a1, a2, none, unknown.
inline constexpr std::array<TCoded<TCellState>, 3> CellStateCodes{{
    {TCellState::Measured, "measured"},
    {TCellState::WrongData, "wrong_data"},
    {TCellState::NotMeasured, "not_measured"},
}};
inline constexpr std::array<TCoded<TEarlyStopReason>, 3> EarlyStopCodes{{
    {TEarlyStopReason::Overwritten, "overwritten"},
    {TEarlyStopReason::Lost, "lost"},
    {TEarlyStopReason::Unreadable, "unreadable"},
}};
inline constexpr std::array<TCoded<TSurfaceState>, 5> SurfaceStateCodes{{
    {TSurfaceState::Normal, "normal"},
    {TSurfaceState::Slow, "slow"},
    {TSurfaceState::VerySlow, "very_slow"},
    {TSurfaceState::NotRead, "not_read"},
    {TSurfaceState::Unreadable, "unreadable"},
}};
// The probe's "step" events use the field of the other tests' steps.
inline constexpr std::array<TCoded<TProbePhase>, 5> ProbePhaseCodes{{
    {TProbePhase::RestoringEarlier, "restore_earlier"},
    {TProbePhase::Saving, "save"},
    {TProbePhase::Writing, "write"},
    {TProbePhase::Reading, "read"},
    {TProbePhase::Restoring, "restore"},
}};
inline constexpr std::array<TCoded<TPlaceState>, 4> PlaceStateCodes{{
    {TPlaceState::Kept, "kept"},
    {TPlaceState::Overwritten, "overwritten"},
    {TPlaceState::Lost, "lost"},
    {TPlaceState::Unreadable, "unreadable"},
}};
inline constexpr std::array<TCoded<TProbeVerdict>, 4> VerdictCodes{{
    {TProbeVerdict::Authentic, "authentic"},
    {TProbeVerdict::Wraps, "wraps"},
    {TProbeVerdict::LosesWrites, "loses_writes"},
    {TProbeVerdict::Failing, "failing"},
}};

inline constexpr std::array<TCoded<health::THealthVerdict>, 4> HealthVerdictCodes{{
    {health::THealthVerdict::Good, "good"},
    {health::THealthVerdict::Caution, "caution"},
    {health::THealthVerdict::Bad, "bad"},
    {health::THealthVerdict::NoData, "no_data"},
}};
inline constexpr std::array<TCoded<health::THealthState>, 6> HealthStateCodes{{
    {health::THealthState::Read, "read"},
    {health::THealthState::NoData, "no_data"},
    {health::THealthState::Refused, "refused"},
    {health::THealthState::NotFound, "not_found"},
    {health::THealthState::Missing, "smartctl_missing"},
    {health::THealthState::Failed, "failed"},
}};
inline constexpr std::array<TCoded<health::TSelfTestKind>, 2> SelfTestKindCodes{{
    {health::TSelfTestKind::Short, "short"},
    {health::TSelfTestKind::Extended, "extended"},
}};
inline constexpr std::array<TCoded<health::TSelfTestResult>, 6> SelfTestResultCodes{{
    {health::TSelfTestResult::Passed, "passed"},
    {health::TSelfTestResult::Failed, "failed"},
    {health::TSelfTestResult::Aborted, "aborted"},
    {health::TSelfTestResult::Stopped, "stopped"},
    {health::TSelfTestResult::NotStarted, "not_started"},
    {health::TSelfTestResult::Lost, "lost"},
}};

constexpr const auto& CodeTable(TTestId) { return TestCodes; }
constexpr const auto& CodeTable(health::THealthVerdict) { return HealthVerdictCodes; }
constexpr const auto& CodeTable(health::THealthState) { return HealthStateCodes; }
constexpr const auto& CodeTable(health::TSelfTestKind) { return SelfTestKindCodes; }
constexpr const auto& CodeTable(health::TSelfTestResult) { return SelfTestResultCodes; }
constexpr const auto& CodeTable(TOutcome) { return OutcomeCodes; }
constexpr const auto& CodeTable(TStep) { return StepCodes; }
constexpr const auto& CodeTable(TEarlyStopReason) { return EarlyStopCodes; }
constexpr const auto& CodeTable(TSurfaceState) { return SurfaceStateCodes; }
constexpr const auto& CodeTable(TProbePhase) { return ProbePhaseCodes; }
constexpr const auto& CodeTable(TPlaceState) { return PlaceStateCodes; }
constexpr const auto& CodeTable(TProbeVerdict) { return VerdictCodes; }
constexpr const auto& CodeTable(TCellState) { return CellStateCodes; }

// The code of `value`; empty for a value outside its enum.
template <class T>
constexpr std::string_view Code(T value) {
    for (const TCoded<T>& coded : CodeTable(T{}))
        if (coded.value == value) return coded.code;
    return {};
}

// The value `code` stands for; nothing for a code that is not one of T's.
template <class T>
constexpr std::optional<T> FromCode(std::string_view code) {
    for (const TCoded<T>& coded : CodeTable(T{}))
        if (coded.code == code) return coded.value;
    return std::nullopt;
}

// A round's places as its round_planned event tells them: a grid of
// gridCount places gridStep apart from gridStart (the first round's grid, or
// a narrowing round's places), then the offsets that do not fall on it (the
// first round's two places at the device's end). A 4 To device's first round
// of some 15 000 places takes one short line.
struct TPlacePlan {
    std::int64_t gridStart = 0;
    std::int64_t gridStep = 0;
    std::int64_t gridCount = 0;
    std::vector<std::int64_t> offsets;
};

// The plan of `places` (in the probe's order): the longest run of evenly
// spaced places from the first, and the others after it as they come.
TPlacePlan PlanOfPlaces(const std::vector<std::int64_t>& places);

}  // namespace engine::events
