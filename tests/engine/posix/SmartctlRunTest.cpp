// smartctl as a child: a missing one, one that hangs, one that prints no JSON,
// and the bridge types tried where smartctl's own choice finds nothing. The
// scripts stand in for smartctl where no real device can give these answers.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "engine/health/HealthCheck.h"
#include "support/TempDir.h"

namespace {

using namespace engine::health;

std::string Script(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

constexpr const char* NoData = R"(echo '{"smartctl":{"exit_status":1,"messages":[{"string":"/dev/x: Unable to detect device type","severity":"error"}]}}'; exit 1)";
constexpr const char* Sound =
    R"(echo '{"smartctl":{"exit_status":0},"device":{"name":"/dev/x","type":"sat","protocol":"ATA"},"smart_support":{"available":true},"smart_status":{"passed":true},"ata_smart_attributes":{"table":[{"id":5,"name":"Reallocated_Sector_Ct","value":100,"worst":100,"thresh":10,"when_failed":"","raw":{"value":0,"string":"0"}}]}}')";

TEST(SmartctlRun, EachWayOfNotAnswering) {
    testsupport::TempDir dir;
    struct TCase {
        const char* name;
        std::string program;
        THealthState state;
        const char* problem;  // what the line holds
        int calls;
    };
    const TCase cases[] = {
        {"missing", dir / "absent/smartctl", THealthState::Missing, "installez le paquet smartmontools", 1},
        // A hang is given up at its limit, and the device is not asked again.
        {"hangs", Script(dir, "lent", "sleep 20"), THealthState::Failed, "n'a pas répondu", 1},
        {"no JSON", Script(dir, "texte", "echo 'smartctl 7.3 (local build)'; exit 1"), THealthState::Failed,
         "la réponse de smartctl est illisible", 9},
        {"nothing", Script(dir, "rien", "exit 2"), THealthState::Failed, "smartctl a échoué (code 2)", 9},
        {"refused",
         Script(dir, "refuse",
                R"(echo '{"smartctl":{"exit_status":2,"messages":[{"string":"Smartctl open device: /dev/x failed: Permission denied"}]}}'; exit 2)"),
         THealthState::Refused, "lecture de /dev/x refusée (permission)", 1},
        {"no data anywhere", Script(dir, "vide", NoData), THealthState::NoData, "ne donne aucune donnée de santé", 9},
        // Found by the second type tried: -d sat.
        {"a bridge", Script(dir, "pont", std::string(R"(case "$*" in *"-d sat "*) )") + Sound + ";; *) " + NoData + ";; esac"),
         THealthState::Read, "", 2},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto start = std::chrono::steady_clock::now();
        const THealthReading reading = ReadHealth(TSmartctl(test.program, 500), "/dev/x");
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(8));
        EXPECT_EQ(reading.state, test.state);
        EXPECT_NE(reading.problem.find(test.problem), std::string::npos) << reading.problem;
        EXPECT_EQ(reading.calls, test.calls);
        if (test.state == THealthState::Read) {
            EXPECT_EQ(reading.deviceType, "sat");
            EXPECT_EQ(reading.judgement.verdict, THealthVerdict::Good);
        } else {
            EXPECT_NE(reading.judgement.verdict, THealthVerdict::Good);
            EXPECT_TRUE(reading.deviceType.empty());
        }
    }
}

}  // namespace
