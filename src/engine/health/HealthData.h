#pragma once
// What smartctl --json tells of a device, read into plain values (SmartctlJson.h).
// A number that smartctl did not give is nothing (std::nullopt), never 0: a
// missing count must not read as a sound one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::health {

// One row of an ATA disk's attribute table.
struct TAtaAttribute {
    int id = 0;
    std::string name;  // smartctl's (from its drive database), "Reallocated_Sector_Ct"
    int value = 0;     // normalised: 1 (worst) to 100, 200 or 253
    int worst = 0;
    int threshold = 0;
    std::string whenFailed;  // "" never, "now" at or below its threshold now, "past" once
    std::int64_t raw = 0;
    std::string rawText;     // smartctl's own text of the raw value ("34 (Min/Max 20/45)")
    bool prefailure = false;  // a pre-failure attribute (its threshold foretells the end), rather than one of age
};

// An NVMe drive's SMART / health information log.
struct TNvmeHealth {
    int criticalWarning = 0;  // bits: 0 spare, 1 temperature, 2 reliability, 3 read-only, 4 volatile backup
    std::optional<int> availableSpare;           // percent
    std::optional<int> availableSpareThreshold;  // percent
    std::optional<int> percentageUsed;           // percent of the rated endurance, may exceed 100
    std::optional<std::int64_t> mediaErrors;
    std::optional<std::int64_t> unsafeShutdowns;
    std::optional<std::int64_t> errorLogEntries;
    std::optional<std::int64_t> powerOnHours;
    std::optional<std::int64_t> powerCycles;
    std::optional<int> temperature;  // degrees Celsius
};

// One entry of the self-test log, the newest first.
struct TSelfTestEntry {
    std::string type;    // smartctl's text: "Short offline", "Extended offline"
    std::string status;  // "Completed without error", "Completed: read failure"...
    bool passed = true;
    bool aborted = false;  // stopped by its host or a reset: neither passed nor failed
    std::optional<std::int64_t> hours;  // the device's lifetime hours when it ran
};

// A self-test running now, as the device reports it.
struct TSelfTestStatus {
    bool running = false;
    std::optional<int> remainingPercent;  // of the running test
    std::string text;                     // smartctl's text of the status
};

struct THealthData {
    // Identity.
    std::string deviceName;  // as smartctl opened it
    std::string deviceType;  // smartctl's -d type: "sat", "nvme", "scsi"...
    std::string protocol;    // "ATA", "NVMe", "SCSI"
    std::string modelFamily;
    std::string model;
    std::string serial;
    std::string firmware;
    std::optional<std::int64_t> capacityBytes;
    std::optional<int> rotationRate;  // revolutions a minute; 0 a solid-state drive; nothing when unknown

    // The overall assessment: nothing when the device gave none.
    std::optional<bool> smartPassed;
    bool smartAvailable = false;  // smart_support.available
    std::vector<TAtaAttribute> attributes;
    std::optional<TNvmeHealth> nvme;
    std::vector<TSelfTestEntry> selfTests;
    TSelfTestStatus selfTest;
    std::optional<int> shortTestMinutes;     // the device's own estimate of a short self-test
    std::optional<int> extendedTestMinutes;  // ... of an extended one
    std::optional<std::int64_t> powerOnHours;
    std::optional<std::int64_t> powerCycles;
    std::optional<int> temperature;

    // smartctl itself.
    int exitStatus = 0;
    std::vector<std::string> messages;  // its error and warning messages

    // True when there is something to judge: an overall assessment, attributes or an NVMe log.
    bool HasHealthData() const { return smartPassed.has_value() || !attributes.empty() || nvme.has_value(); }
    // The attribute `id`, or null.
    const TAtaAttribute* Attribute(int id) const {
        for (const TAtaAttribute& attribute : attributes)
            if (attribute.id == id) return &attribute;
        return nullptr;
    }
};

// smartctl's exit status bits (its manual page, "RETURN VALUES").
namespace exitbit {
inline constexpr int CommandLine = 1 << 0;     // the command line did not parse
inline constexpr int DeviceOpen = 1 << 1;      // the device could not be opened or did not identify itself
inline constexpr int CommandFailed = 1 << 2;   // a SMART or other command failed, or a checksum was wrong
inline constexpr int DiskFailing = 1 << 3;     // the overall assessment says the disk is failing
inline constexpr int PrefailNow = 1 << 4;      // a pre-failure attribute is at or below its threshold
inline constexpr int ThresholdPast = 1 << 5;   // an attribute was at or below its threshold in the past
inline constexpr int ErrorLog = 1 << 6;        // the device's error log holds errors
inline constexpr int SelfTestErrors = 1 << 7;  // the self-test log holds errors
}  // namespace exitbit

}  // namespace engine::health
