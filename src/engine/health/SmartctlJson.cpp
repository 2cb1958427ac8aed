/*
 * Turns the JSON text printed by smartctl into a THealthData. ParseSmartctlJson first checks that
 * the text parses and carries an exit status, then hands the root value to one Read function after
 * another, each filling its own part of the same THealthData. The ATA and NVMe readers both run
 * whatever the device, with no test of its protocol. The order matters in two places: the identity
 * comes before the SCSI check, which needs the protocol, and the NVMe log comes before the step
 * that borrows hours, cycles and temperature from it.
 */
#include "engine/health/SmartctlJson.h"

#include "engine/health/HealthTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/JsonValue.h"

namespace engine::health {

namespace {

// When String() gives nothing the text is empty, so a caller cannot tell a missing name from an
// empty one.
std::string TextOf(const TJsonValue& value) { return value.String().value_or(std::string()); }

// A number outside the range of int counts as absent instead of wrapping: 2147483648 gives
// nullopt, not a negative figure.
std::optional<int> IntOf(const TJsonValue& value) {
    const std::optional<std::int64_t> number = value.Integer();
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<int>(*number);
}

void ReadIdentity(const TJsonValue& root, THealthData& data) {
    const TJsonValue& device = root["device"];
    data.deviceName = TextOf(device["name"]);
    data.deviceType = TextOf(device["type"]);
    data.protocol = TextOf(device["protocol"]);
    data.modelFamily = TextOf(root["model_family"]);
    data.model = TextOf(root["model_name"]);
    data.serial = TextOf(root["serial_number"]);
    data.firmware = TextOf(root["firmware_version"]);
    data.capacityBytes = root["user_capacity"]["bytes"].Integer();
    data.rotationRate = IntOf(root["rotation_rate"]);
}

void ReadAtaAttributes(const TJsonValue& root, THealthData& data) {
    for (const TJsonValue& row : root["ata_smart_attributes"]["table"].Items()) {
        const std::optional<int> id = IntOf(row["id"]);
        // A row without a usable id is dropped whole. Other missing fields fall back to 0, an
        // empty text or false, and the row is kept.
        if (!id) continue;
        TAtaAttribute attribute;
        attribute.id = *id;
        attribute.name = TextOf(row["name"]);
        attribute.value = IntOf(row["value"]).value_or(0);
        attribute.worst = IntOf(row["worst"]).value_or(0);
        attribute.threshold = IntOf(row["thresh"]).value_or(0);
        attribute.whenFailed = TextOf(row["when_failed"]);
        // smartctl writes "-" for an attribute that has not failed; clearing it lets an empty
        // whenFailed carry that meaning.
        if (attribute.whenFailed == "-") attribute.whenFailed.clear();
        attribute.raw = row["raw"]["value"].Integer().value_or(0);
        attribute.rawText = TextOf(row["raw"]["string"]);
        attribute.prefailure = row["flags"]["prefailure"].Bool().value_or(false);
        data.attributes.push_back(std::move(attribute));
    }
}

void ReadNvme(const TJsonValue& root, THealthData& data) {
    const TJsonValue& log = root["nvme_smart_health_information_log"];
    // Without this log data.nvme stays empty, which is what ParseSmartctlJson tests before
    // borrowing figures from it.
    if (!log.IsObject()) return;
    TNvmeHealth nvme;
    nvme.criticalWarning = IntOf(log["critical_warning"]).value_or(0);
    nvme.availableSpare = IntOf(log["available_spare"]);
    nvme.availableSpareThreshold = IntOf(log["available_spare_threshold"]);
    nvme.percentageUsed = IntOf(log["percentage_used"]);
    nvme.mediaErrors = log["media_errors"].Integer();
    nvme.unsafeShutdowns = log["unsafe_shutdowns"].Integer();
    nvme.errorLogEntries = log["num_err_log_entries"].Integer();
    nvme.powerOnHours = log["power_on_hours"].Integer();
    nvme.powerCycles = log["power_cycles"].Integer();
    nvme.temperature = IntOf(log["temperature"]);
    data.nvme = nvme;
}

// An ATA self-test log status: 0 passed, 1 and 2 aborted by the host or a reset, 15 running;
// the others (3 to 8) a failure. smartctl says "passed": false for the failures only.
void ReadSelfTests(const TJsonValue& root, THealthData& data) {
    for (const TJsonValue& row : root["ata_smart_self_test_log"]["standard"]["table"].Items()) {
        TSelfTestEntry entry;
        entry.type = TextOf(row["type"]["string"]);
        entry.status = TextOf(row["status"]["string"]);
        // The result sits in the high four bits of the status byte: 25 >> 4 is 1 (aborted), 249 >>
        // 4 is 15 (running). A missing value counts as 0.
        const int code = IntOf(row["status"]["value"]).value_or(0) >> 4;
        entry.aborted = code == 1 || code == 2;
        // smartctl's own "passed" wins; the code decides only without it. An aborted test then has
        // both flags set, so a reader must look at `aborted` before calling it a success.
        entry.passed = row["status"]["passed"].Bool().value_or(code == 0 || entry.aborted || code == 15);
        entry.hours = row["lifetime_hours"].Integer();
        data.selfTests.push_back(std::move(entry));
    }
    // NVMe: 0 passed; 5, 6 and 7 failed; 15 an unused entry; the others aborted (a command, a reset,
    // a namespace removed, a format, a sanitize, an unknown cause).
    for (const TJsonValue& row : root["nvme_self_test_log"]["table"].Items()) {
        TSelfTestEntry entry;
        entry.type = TextOf(row["self_test_code"]["string"]);
        entry.status = TextOf(row["self_test_result"]["string"]);
        const int code = IntOf(row["self_test_result"]["value"]).value_or(0);
        // Skipped before anything is stored, so unused slots never show up as tests.
        if (code == 15) continue;
        // Code 0 gives passed alone, 2 gives passed and aborted, 6 gives neither.
        entry.passed = code < 5 || code > 7;
        entry.aborted = entry.passed && code != 0;
        entry.hours = row["power_on_hours"].Integer();
        data.selfTests.push_back(std::move(entry));
    }
}

// Fills the state of a test under way and the expected durations. The ATA section is read first;
// the NVMe one then overwrites just what it has to tell.
void ReadSelfTestStatus(const TJsonValue& root, THealthData& data) {
    const TJsonValue& ata = root["ata_smart_data"]["self_test"];
    if (ata.IsObject()) {
        const TJsonValue& status = ata["status"];
        data.selfTest.running = (IntOf(status["value"]).value_or(0) >> 4) == 15;
        data.selfTest.remainingPercent = IntOf(status["remaining_percent"]);
        data.selfTest.text = TextOf(status["string"]);
        data.shortTestMinutes = IntOf(ata["polling_minutes"]["short"]);
        data.extendedTestMinutes = IntOf(ata["polling_minutes"]["extended"]);
    }
    const TJsonValue& nvme = root["nvme_self_test_log"];
    if (nvme.IsObject()) {
        const TJsonValue& operation = nvme["current_self_test_operation"];
        // A value of 0 means no test is running, and whatever the ATA section set is left alone.
        if (IntOf(operation["value"]).value_or(0) != 0) {
            data.selfTest.running = true;
            data.selfTest.text = TextOf(operation["string"]);
            // NVMe reports the part done, ATA the part left; 30 done is stored as 70 remaining.
            if (const std::optional<int> done = IntOf(nvme["current_self_test_completion_percent"]))
                data.selfTest.remainingPercent = 100 - *done;
        }
    }
    // Assigned only when present, so an NVMe log without this field does not wipe the ATA
    // duration.
    if (const std::optional<int> minutes = IntOf(root["nvme_self_test_log"]["extended_self_test_minutes"]))
        data.extendedTestMinutes = minutes;
}

}  // namespace

TParsedHealth ParseSmartctlJson(std::string_view text) {
    TParsedHealth parsed;
    std::string error;
    const std::optional<TJsonValue> root = TJsonValue::Parse(text, &error);
    if (!root) {
        parsed.error = platform::FormatText(texts::health::UnreadableOutput, {error});
        return parsed;
    }
    const std::optional<std::int64_t> exitStatus = (*root)["smartctl"]["exit_status"].Integer();
    // The exit status is the mark of smartctl output: valid JSON without it is refused, and
    // `valid` stays false.
    if (!root->IsObject() || !exitStatus) {
        parsed.error = std::string(texts::health::NotSmartctlOutput);
        return parsed;
    }
    THealthData& data = parsed.data;
    data.exitStatus = static_cast<int>(*exitStatus);
    for (const TJsonValue& message : (*root)["smartctl"]["messages"].Items())
        if (const std::optional<std::string> line = message["string"].String()) data.messages.push_back(*line);
    ReadIdentity(*root, data);
    data.smartAvailable = (*root)["smart_support"]["available"].Bool().value_or(false);
    // Kept optional: no verdict at all is different from a verdict of false.
    data.smartPassed = (*root)["smart_status"]["passed"].Bool();
    // A SCSI device (a USB bridge seen without passthrough) may answer "passed" without any SMART behind it.
    if (data.protocol == "SCSI" && !data.smartAvailable) data.smartPassed.reset();
    ReadAtaAttributes(*root, data);
    ReadNvme(*root, data);
    ReadSelfTests(*root, data);
    ReadSelfTestStatus(*root, data);
    data.powerOnHours = (*root)["power_on_time"]["hours"].Integer();
    data.powerCycles = (*root)["power_cycle_count"].Integer();
    data.temperature = IntOf((*root)["temperature"]["current"]);
    // The top-level figures come first; the NVMe log fills just the gaps, so a figure given in
    // both places is taken from the top level.
    if (data.nvme) {
        if (!data.powerOnHours) data.powerOnHours = data.nvme->powerOnHours;
        if (!data.powerCycles) data.powerCycles = data.nvme->powerCycles;
        if (!data.temperature) data.temperature = data.nvme->temperature;
    }
    // Set last, so the two early returns above leave it false with an error text.
    parsed.valid = true;
    return parsed;
}

}  // namespace engine::health
