// disktest --sante as a user runs it, with the machine's own smartctl: what has
// no health data (an image file, a loop device) says so, with what is left to
// do, exit 2, and never a "bon"; a device that is not there is told.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "support/LoopDrive.h"

namespace {

constexpr int Nobody = 65534;

class HealthCommand : public ProgramFixture {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/smartctl")) GTEST_SKIP() << "smartctl (smartmontools) is not installed";
    }
};

TEST_F(HealthCommand, WithoutHealthDataSaysSoAndWhatIsLeft) {
    testsupport::TempDir dir;
    const std::string image = dir.WriteFile("cle.img", 1 << 20);
    EXPECT_EQ(Run({"--sante", image}), 2) << FChild->Diagnostics();
    EXPECT_NE(FChild->Output().find(image + " ne donne aucune donnée de santé (SMART)"), std::string::npos)
        << FChild->Output();
    EXPECT_NE(FChild->Output().find("le test de surface (--surface)"), std::string::npos);
    EXPECT_NE(FChild->Output().find("la sonde de capacité (--capacite)"), std::string::npos);
    EXPECT_NE(FChild->Output().find("Santé : aucune donnée de santé"), std::string::npos);
    EXPECT_EQ(FChild->Output().find("Santé : bon"), std::string::npos);

    EXPECT_EQ(Run({"--sante", image, "--json"}), 2);
    const std::vector<QJsonObject> events = testsupport::Events(*FChild);
    ASSERT_EQ(events.size(), 3u) << FChild->Output();
    EXPECT_EQ(events[0].value("event").toString(), "test_started");
    EXPECT_EQ(events[1].value("event").toString(), "health");
    EXPECT_EQ(events[1].value("test").toString(), "health");
    EXPECT_EQ(events[1].value("state").toString(), "no_data");
    EXPECT_EQ(events[1].value("verdict").toString(), "no_data");
    EXPECT_TRUE(events[1].value("smart_passed").isNull());
    EXPECT_TRUE(events[1].value("attributes").toArray().isEmpty());
    EXPECT_GT(events[1].value("smartctl_seconds").toDouble(), 0.0);
    EXPECT_EQ(events[2].value("event").toString(), "summary");
    EXPECT_EQ(events[2].value("result").toString(), "not_started");
    // Standard error says it too, for a script that reads the JSON alone.
    EXPECT_NE(FChild->Diagnostics().find("ne donne aucune donnée de santé"), std::string::npos);
}

TEST_F(HealthCommand, ADeviceThatIsNotThereIsTold) {
    EXPECT_EQ(Run({"--sante", "/dev/disktest-introuvable"}), 2);
    EXPECT_NE(FChild->Output().find("le périphérique « /dev/disktest-introuvable » est introuvable"), std::string::npos)
        << FChild->Output();
    EXPECT_NE(FChild->Output().find("Santé : non lue"), std::string::npos);
}

// Without the rights to open the device, the line says how to get them; smartctl runs as the user.
TEST_F(HealthCommand, WithoutPermissionSaysHowToGetIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a device node an ordinary user may not open";
    testsupport::TempDir dir;
    const std::string image = dir.WriteFile("disque.img", 1 << 20);
    const testsupport::LoopDrive loop(image, {});
    ASSERT_TRUE(loop.Attached()) << loop.Why();
    const std::string& device = loop.Device();  // root's, and its group's: not nobody's
    EXPECT_EQ(Run({"--sante", device}, Nobody), 2) << FChild->Diagnostics();
    EXPECT_NE(FChild->Diagnostics().find("disktest : lecture de la santé de " + device +
                                         " refusée (permission). Lancez : sudo disktest --sante " + device),
              std::string::npos)
        << FChild->Diagnostics();
    EXPECT_NE(FChild->Output().find("Santé : non lue — lecture de " + device + " refusée (permission)"),
              std::string::npos)
        << FChild->Output();
}

}  // namespace
