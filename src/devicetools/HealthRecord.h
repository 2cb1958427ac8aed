#pragma once
// A device's health as the windows show it, read from the JSON lines of
// `disktest --sante DEV [--autotest court|long] --json`: the "health" event
// (the identity, the overall assessment, the verdict with its reasons in
// French, the figures that matter, the whole attribute table, the self-test
// log), the "self_test" events of a self-test under way, and the summary.
// Shared by the health window and the one health line of the scan's and the
// probe's windows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct THealthRecord {
    struct TFigure {
        QString label;  // French
        QString value;  // its raw value, unit included
    };
    struct TAttribute {
        int id = 0;
        QString label;  // the French name, or smartctl's
        int value = 0;
        int worst = 0;
        int threshold = 0;
        QString whenFailed;  // "", "now", "past"
        QString raw;         // smartctl's text of the raw value
    };
    struct TSelfTest {
        QString type;
        QString status;
        bool passed = true;
        std::optional<qint64> hours;
    };

    enum class TVerdict { Good, Caution, Bad, NoData };
    // How the reading went: "read", "no_data", "refused", "not_found", "smartctl_missing", "failed".
    QString state;
    TVerdict verdict = TVerdict::NoData;
    QString verdictWord;  // "bon", "attention", "mauvais", or the words for no data
    QStringList reasons;
    QString message;      // without health data: why, and what the user can still do

    QString modelFamily;
    QString model;
    QString serial;
    QString firmware;
    QString protocol;
    QString deviceType;  // smartctl's -d type that found the data
    std::optional<qint64> capacityBytes;
    std::optional<int> rotationRate;  // 0: a solid-state drive
    std::optional<bool> assessmentPassed;

    QList<TFigure> figures;
    QList<TAttribute> attributes;
    QList<TSelfTest> selfTests;  // the newest first
    bool selfTestRunning = false;
    std::optional<double> smartctlSeconds;

    bool HasData() const { return state == QLatin1String("read"); }
    bool Refused() const { return state == QLatin1String("refused"); }
    // No rotation said, or an NVMe drive, which never has one.
    bool SolidState() const {
        return rotationRate ? *rotationRate == 0 : protocol == QLatin1String("NVMe");
    }
};

// A self-test's start, progress or end.
struct TSelfTestEvent {
    QString kind;   // "short", "extended"
    QString state;  // "started", "running", then its result: "passed", "failed", "aborted", "stopped", "not_started", "lost"
    std::optional<int> donePercent;
    std::optional<qint64> secondsLeft;
    QString text;   // the device's status, or why it did not run
    bool Ended() const { return state != QLatin1String("started") && state != QLatin1String("running"); }
};

struct THealthEvent {
    enum class TKind { Health, SelfTest, Summary };
    TKind kind = TKind::Health;
    THealthRecord health;
    TSelfTestEvent selfTest;
    QString summaryText;  // "Santé : attention — 12 secteurs réalloués"
};

// One JSON line of the command, or nothing for a line that is none of these.
std::optional<THealthEvent> ParseHealthEvent(const QByteArray& line);

// "Santé : attention — 12 secteurs réalloués", what the scan's and the probe's windows show;
// empty without health data.
QString HealthSummaryLine(const THealthRecord& record);
