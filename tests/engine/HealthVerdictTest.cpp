// The health verdict on smartctl --json outputs written from smartmontools'
// documented format: ATA and NVMe, sound and failing, and outputs that are no
// health at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/health/AttributeNames.h"
#include "engine/health/HealthVerdict.h"
#include "engine/health/SmartctlJson.h"

namespace {

using namespace engine::health;

// One attribute row: id, smartctl's name, value, threshold, raw, when_failed.
std::string Row(int id, const std::string& name, int value, int thresh, long long raw, const std::string& whenFailed = "") {
    // Builds the row as text, without escaping: a quote or backslash in `name` or `whenFailed`
    // would break the JSON. "worst" simply repeats the value, and the raw value is given both as a
    // number and as a string. An empty `whenFailed` stands for an attribute that has never failed.
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","value":)" + std::to_string(value) +
           R"(,"worst":)" + std::to_string(value) + R"(,"thresh":)" + std::to_string(thresh) + R"(,"when_failed":")" +
           whenFailed + R"(","flags":{"value":51,"prefailure":true},"raw":{"value":)" + std::to_string(raw) +
           R"(,"string":")" + std::to_string(raw) + R"("}})";
}

// A self-test log entry: status value (0 passed, 0x70 read failure, 0x10 aborted by the host), its text.
std::string SelfTest(int status, const std::string& text) {
    // An aborted test gets "passed":true like a successful one, so the two differ only in their
    // status value. A verdict that looked at "passed" alone would take the abort for a newer
    // success and miss an older failure.
    return R"({"type":{"value":1,"string":"Short offline"},"status":{"value":)" + std::to_string(status) +
           R"(,"string":")" + text + R"(","passed":)" + (status == 0 || status == 0x10 ? "true" : "false") +
           R"(},"lifetime_hours":120})";
}

// Five rows that give no reason for concern, already joined by commas as the table in Ata needs
// them. Tests add a row of their own after another comma.
const std::string SoundRows = Row(5, "Reallocated_Sector_Ct", 100, 36, 0) + "," +
                              Row(9, "Power_On_Hours", 99, 0, 1234) + "," + Row(194, "Temperature_Celsius", 34, 0, 34) +
                              "," + Row(197, "Current_Pending_Sector", 100, 0, 0) + "," +
                              Row(198, "Offline_Uncorrectable", 100, 0, 0);

// An ATA disk's output, as smartctl -a --json gives it.
std::string Ata(const std::string& rows, const std::string& passed = "true", const std::string& selfTests = "",
                int exitStatus = 0, int rotation = 7200) {
    // `passed` goes in as raw JSON text, and when it is empty the whole smart_status member is
    // left out, so that only the exit status can speak of the disk's health. The status under
    // ata_smart_data always says completed without error; a failed self-test comes only from the
    // log. The log's "count" is 1 for any entries at all, even two. A rotation of 0 describes a
    // disk without a motor, an SSD.
    return R"({"json_format_version":[1,0],"smartctl":{"version":[7,3],"exit_status":)" + std::to_string(exitStatus) +
           R"(},"device":{"name":"/dev/sda","info_name":"/dev/sda [SAT]","type":"sat","protocol":"ATA"},)"
           R"("model_family":"Exemple","model_name":"DISQUE 1000","serial_number":"S123","firmware_version":"1.0",)"
           R"("user_capacity":{"blocks":1953525168,"bytes":1000204886016},"rotation_rate":)" +
           std::to_string(rotation) + R"(,"smart_support":{"available":true,"enabled":true},)" +
           (passed.empty() ? "" : R"("smart_status":{"passed":)" + passed + "},") +
           R"("ata_smart_data":{"self_test":{"status":{"value":0,"string":"completed without error","passed":true},)"
           R"("polling_minutes":{"short":2,"extended":120}}},)"
           R"("ata_smart_attributes":{"revision":16,"table":[)" +
           rows + R"(]},"power_on_time":{"hours":1234},"power_cycle_count":56,"temperature":{"current":34},)"
           R"("ata_smart_self_test_log":{"standard":{"revision":1,"table":[)" +
           selfTests + R"(],"count":)" + (selfTests.empty() ? "0" : "1") + "}}}";
}

// An NVMe drive's output.
std::string Nvme(int criticalWarning, int spare, int spareThreshold, int used, int mediaErrors = 0) {
    // The overall assessment follows the warning byte: 0 gives "passed":true and anything else
    // false. Nvme(0, 5, 10, 40) is thus a drive that declares itself sound although its spare, 5
    // %, is under its threshold of 10 %, and the verdict has to find that from the figures.
    return R"({"json_format_version":[1,0],"smartctl":{"version":[7,3],"exit_status":0},)"
           R"("device":{"name":"/dev/nvme0","info_name":"/dev/nvme0","type":"nvme","protocol":"NVMe"},)"
           R"("model_name":"QEMU NVMe Ctrl","serial_number":"deadbeef","firmware_version":"8.0.0",)"
           R"("user_capacity":{"blocks":196608,"bytes":100663296},"smart_status":{"passed":)" +
           std::string(criticalWarning == 0 ? "true" : "false") +
           R"(,"nvme":{"value":)" + std::to_string(criticalWarning) +
           R"(}},"nvme_smart_health_information_log":{"critical_warning":)" + std::to_string(criticalWarning) +
           R"(,"temperature":33,"available_spare":)" + std::to_string(spare) + R"(,"available_spare_threshold":)" +
           std::to_string(spareThreshold) + R"(,"percentage_used":)" + std::to_string(used) +
           R"(,"data_units_read":10,"data_units_written":0,"power_cycles":3,"power_on_hours":7,"unsafe_shutdowns":1,)"
           R"("media_errors":)" + std::to_string(mediaErrors) + R"(,"num_err_log_entries":2}})";
}

// One output and what must come of it. `reasons` is the complete list in its exact order, and is
// empty for a sound disk.
struct TCase {
    const char* name;
    std::string json;
    THealthVerdict verdict;
    std::vector<std::string> reasons;
};

TEST(HealthVerdict, OnDocumentedOutputs) {
    // Well-formed smartctl output, so parsing it succeeds; it is the verdict that has to be
    // NoData, which is different from a text that is refused.
    const std::string noHealth =
        R"({"json_format_version":[1,0],"smartctl":{"version":[7,3],"exit_status":2},)"
        R"("device":{"name":"/dev/sdb","info_name":"/dev/sdb","type":"scsi","protocol":"SCSI"}})";
    // Wear on an ATA SSD is 100 less the normalised value: 7 gives 93 %, a caution, and 0 gives
    // 100 %, bad. NVMe gives the wear directly, and it may pass 100, as 104 does. For the pending
    // sectors only the low part of the raw value counts: 0x500000000 has its low 32 bits at 0,
    // hence no sector. The reasons follow an order of their own and not the table's: rows 5, 196
    // and 198 give reallocated, uncorrectable, then reallocation events. The warning byte 0x0C
    // holds two bits, hence two reasons.
    const std::vector<TCase> cases = {
        {"sound disk", Ata(SoundRows), THealthVerdict::Good, {}},
        {"reallocated and pending",
         Ata(Row(5, "Reallocated_Sector_Ct", 95, 36, 12) + "," + Row(197, "Current_Pending_Sector", 100, 0, 3)),
         THealthVerdict::Caution,
         {"12 secteurs réalloués", "3 secteurs en attente de réallocation"}},
        {"one of each, singular",
         Ata(Row(5, "Reallocated_Sector_Ct", 100, 36, 1) + "," + Row(196, "Reallocated_Event_Count", 100, 0, 1) + "," +
             Row(198, "Offline_Uncorrectable", 100, 0, 1)),
         THealthVerdict::Caution,
         {"1 secteur réalloué", "1 secteur irrécupérable", "1 événement de réallocation"}},
        // A vendor's count in the raw value's upper bytes is no sector.
        {"raw upper bytes", Ata(Row(197, "Current_Pending_Sector", 100, 0, 0x500000000LL)), THealthVerdict::Good, {}},
        {"attribute failing now, assessment failed",
         Ata(Row(5, "Reallocated_Sector_Ct", 30, 36, 2000, "now"), "false", "", 8 | 16),
         THealthVerdict::Bad,
         {"le disque se déclare défaillant (évaluation globale SMART)",
          "« Secteurs réalloués » sous son seuil (valeur 30, seuil 36)", "2000 secteurs réalloués"}},
        {"attribute failed in the past", Ata(Row(3, "Spin_Up_Time", 90, 21, 0, "past"), "true", "", 32),
         THealthVerdict::Caution,
         {"« Temps de démarrage du moteur » est passé sous son seuil par le passé"}},
        {"worn ATA SSD", Ata(Row(177, "Wear_Leveling_Count", 7, 0, 2950), "true", "", 0, 0), THealthVerdict::Caution,
         {"usure 93 %"}},
        {"ATA SSD at its end", Ata(Row(233, "Media_Wearout_Indicator", 0, 0, 0), "true", "", 0, 0),
         THealthVerdict::Bad, {"usure 100 %"}},
        {"newest self-test failed", Ata(SoundRows, "true", SelfTest(0x70, "Completed: read failure"), 128),
         THealthVerdict::Bad, {"le dernier autotest a échoué (Completed: read failure)"}},
        {"an aborted test hides nothing older",
         Ata(SoundRows, "true", SelfTest(0x10, "Aborted by host") + "," + SelfTest(0x70, "Completed: read failure")),
         THealthVerdict::Bad, {"le dernier autotest a échoué (Completed: read failure)"}},
        {"an older failure, a newer pass",
         Ata(SoundRows, "true", SelfTest(0, "Completed without error") + "," + SelfTest(0x70, "Completed: read failure")),
         THealthVerdict::Good, {}},
        // The exit status's "disk failing" bit alone, and a failed command that left the data sound.
        {"exit status says failing", Ata(SoundRows, "", "", 8), THealthVerdict::Bad,
         {"le disque se déclare défaillant (évaluation globale SMART)"}},
        {"a command failed, data sound", Ata(SoundRows, "true", "", 4), THealthVerdict::Good, {}},
        {"sound NVMe", Nvme(0, 100, 10, 3), THealthVerdict::Good, {}},
        {"NVMe spare under its threshold", Nvme(1, 5, 10, 40), THealthVerdict::Bad, {"réserve sous le seuil"}},
        {"NVMe spare under, no warning bit", Nvme(0, 5, 10, 40), THealthVerdict::Bad, {"réserve sous le seuil"}},
        {"NVMe reliability and read-only", Nvme(0x0C, 100, 10, 40), THealthVerdict::Bad,
         {"fiabilité dégradée", "support passé en lecture seule"}},
        {"NVMe unknown warning bit", Nvme(0x20, 100, 10, 40), THealthVerdict::Bad, {"avertissement critique 0x20"}},
        {"worn NVMe", Nvme(0, 100, 10, 93), THealthVerdict::Caution, {"usure 93 %"}},
        {"NVMe past its endurance", Nvme(0, 100, 10, 104, 2), THealthVerdict::Bad, {"usure 104 %", "2 erreurs de support"}},
        {"no health data", noHealth, THealthVerdict::NoData, {"le périphérique ne donne aucune donnée SMART"}},
        // A bridge seen as SCSI may say "passed" without any SMART behind it: never a "bon".
        {"SCSI passed without SMART",
         R"({"smartctl":{"exit_status":0},"device":{"type":"scsi","protocol":"SCSI"},"smart_support":{"available":false},)"
         R"("smart_status":{"passed":true}})",
         THealthVerdict::NoData, {"le périphérique ne donne aucune donnée SMART"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const TParsedHealth parsed = ParseSmartctlJson(test.json);
        // An ASSERT, because there would be nothing worth judging after a refused parse; it ends
        // the whole test, so the cases after this one do not run.
        ASSERT_TRUE(parsed.valid) << parsed.error;
        const THealthJudgement judgement = JudgeHealth(parsed.data);
        EXPECT_EQ(judgement.verdict, test.verdict);
        // Compares the whole list with its order, so an extra, missing or moved reason fails even
        // when the verdict is right.
        EXPECT_EQ(judgement.reasons, test.reasons);
    }
}

TEST(HealthVerdict, ReadsIdentityFiguresAndLog) {
    // Adds a row of 7 interface CRC errors to a sound disk, to show that a figure can be listed
    // without changing the verdict.
    const TParsedHealth ata = ParseSmartctlJson(
        Ata(SoundRows + "," + Row(199, "UDMA_CRC_Error_Count", 200, 0, 7), "true", SelfTest(0, "Completed without error")));
    ASSERT_TRUE(ata.valid);
    EXPECT_EQ(ata.data.model, "DISQUE 1000");
    EXPECT_EQ(ata.data.serial, "S123");
    EXPECT_EQ(ata.data.firmware, "1.0");
    EXPECT_EQ(ata.data.capacityBytes, 1000204886016LL);
    EXPECT_EQ(ata.data.rotationRate, 7200);
    EXPECT_EQ(ata.data.protocol, "ATA");
    EXPECT_EQ(ata.data.smartPassed, true);
    // Comes from polling_minutes.short in the output, not from the self-test log, which gives only
    // the hours at which a test ran.
    EXPECT_EQ(ata.data.shortTestMinutes, 2);
    // Stops the test here if the log is empty, since the next line reads its first entry.
    ASSERT_EQ(ata.data.selfTests.size(), 1u);
    EXPECT_EQ(ata.data.selfTests[0].hours, 120);
    // CRC errors are shown (a cable's fault), never judged.
    EXPECT_EQ(JudgeHealth(ata.data).verdict, THealthVerdict::Good);
    std::vector<std::string> figures;
    // Label and value are joined into one string so that a failed comparison prints both. The
    // figures have their own order: the power-on hours are the table's second row yet come after
    // the sector and CRC counts. The 56 power cycles have no row in this table and come from
    // power_cycle_count.
    for (const THealthFigure& figure : KeyFigures(ata.data)) figures.push_back(figure.label + "=" + figure.value);
    EXPECT_EQ(figures, (std::vector<std::string>{"Secteurs réalloués=0", "Secteurs en attente de réallocation=0",
                                                  "Secteurs irrécupérables=0", "Erreurs CRC de l'interface=7",
                                                  "Heures de fonctionnement=1234", "Mises sous tension=56",
                                                  "Température=34 °C"}));

    // A warning byte of 1, a spare of 5 % for a threshold of 10 % and a wear of 40 %. The warning
    // is listed in hexadecimal with its meaning in brackets, and the spare with its threshold, so
    // each figure can be understood on its own.
    const TParsedHealth nvme = ParseSmartctlJson(Nvme(1, 5, 10, 40));
    ASSERT_TRUE(nvme.valid);
    // The same vector serves both drives; without this the ATA figures would stay in front of the
    // NVMe ones.
    figures.clear();
    for (const THealthFigure& figure : KeyFigures(nvme.data)) figures.push_back(figure.label + "=" + figure.value);
    EXPECT_EQ(figures, (std::vector<std::string>{
                           "Avertissement critique=0x01 (réserve sous le seuil)", "Réserve disponible=5 % (seuil 10 %)",
                           "Usure=40 %", "Erreurs de support=0", "Arrêts non sûrs=1", "Entrées du journal d'erreurs=2",
                           "Heures de fonctionnement=7", "Mises sous tension=3", "Température=33 °C"}));
}

TEST(HealthVerdict, RefusesWhatIsNotSmartctlJson) {
    // A complete output that parses, so that its first half is refused only because it was cut.
    const std::string whole = Ata(SoundRows);
    const std::string texts[] = {
        whole.substr(0, whole.size() / 2),  // cut short: a killed smartctl
        "smartctl 7.3 2022-02-28 r5338 [x86_64-linux] (local build)\n",  // text, not JSON
        "",
        R"({"device":{"type":"sat"},"smart_status":{"passed":true}})",  // JSON, but not smartctl's
        "[1,2,3]",
    };
    // The JSON with a device and "passed":true is refused here, while the SCSI case above is
    // accepted without a json_format_version. That member therefore cannot be what tells
    // smartctl's output from other JSON.
    for (const std::string& text : texts) {
        const TParsedHealth parsed = ParseSmartctlJson(text);
        EXPECT_FALSE(parsed.valid) << text;
        // A refusal must always carry a text, for an empty input too, so that a caller has
        // something to show.
        EXPECT_FALSE(parsed.error.empty());
        // The data left by a refused parse can still be judged, and gives NoData. A caller that
        // does not look at `valid` thus never gets a good verdict from an unreadable output, not
        // even from the text that says "passed":true.
        EXPECT_EQ(JudgeHealth(parsed.data).verdict, THealthVerdict::NoData);
    }
}

}  // namespace
