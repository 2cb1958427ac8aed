/*
 * Builds the plain text report of a health record, line by line, into one string. HealthReportText
 * writes the header and the device, then hands the same string to AppendHealthSection, and adds
 * the result of the last self-test if there is one. The small helpers above them turn optional or
 * empty fields into words, so that a missing value still gets its row. Blocks are separated by a
 * blank line, which is added just before the block it introduces.
 */
#include "health/HealthReport.h"

#include "devicetools/DeviceTexts.h"
#include "health/HealthWindowTexts.h"
#include "platform/PlatformTexts.h"
#include "shell/ReportText.h"
#include "utils/FileTools.h"

namespace {

std::string Std(const QString& text) { return text.toStdString(); }

std::string OrUnknown(const QString& text) { return text.isEmpty() ? std::string(texts::HealthUnknown) : Std(text); }

// A solid-state disk is named as such even if a rate is present; the rate is read only once it is
// known to exist.
std::string Rotation(const THealthRecord& record) {
    if (record.SolidState()) return std::string(texts::HealthSolidState);
    if (!record.rotationRate) return std::string(texts::HealthUnknown);
    return platform::FormatText(texts::HealthRotationRate, {std::to_string(*record.rotationRate)});
}

// Three outcomes: no answer from the device is unknown, which must not be confused with a failed
// assessment.
std::string Assessment(const std::optional<bool>& passed) {
    if (!passed) return std::string(texts::HealthUnknown);
    return std::string(*passed ? texts::HealthAssessmentPassed : texts::HealthAssessmentFailed);
}

// Both parts are needed for the combined form. With the type missing the protocol stands alone,
// and with the protocol missing the row says unknown, even if a type is there.
std::string Interface(const THealthRecord& record) {
    if (record.deviceType.isEmpty() || record.protocol.isEmpty()) return OrUnknown(record.protocol);
    return platform::FormatText(texts::HealthInterfaceType, {Std(record.protocol), Std(record.deviceType)});
}

}  // namespace

void AppendHealthSection(std::string& text, const THealthRecord& record) {
    AppendReportLine(text, texts::HealthReportVerdict, {Std(record.verdictWord)});
    for (const QString& reason : record.reasons) AppendReportLine(text, texts::HealthReportReason, {Std(reason)});
    if (!record.message.isEmpty()) AppendReportLine(text, texts::HealthReportIndented, {Std(record.message)});
    // Without data the section ends after the verdict, reasons and message, so no table of unknown
    // values follows.
    if (!record.HasData()) return;

    text += '\n';
    AppendReportLine(text, texts::HealthReportIdentity, {});
    const auto row = [&text](std::string_view label, const std::string& value) {
        AppendReportLine(text, texts::HealthReportRow, {label, value});
    };
    row(texts::HealthMaker, OrUnknown(record.modelFamily));
    row(texts::HealthModel, OrUnknown(record.model));
    row(texts::HealthSerial, OrUnknown(record.serial));
    row(texts::HealthFirmware, OrUnknown(record.firmware));
    // The empty braces make an empty QString, which OrUnknown turns into the word for unknown. A
    // capacity of 0 that is present is still printed as a number.
    row(texts::HealthCapacity, record.capacityBytes ? ReportByteCount(*record.capacityBytes) : OrUnknown({}));
    row(texts::HealthInterface, Interface(record));
    row(texts::HealthRotation, Rotation(record));
    row(texts::HealthAssessment, Assessment(record.assessmentPassed));

    if (!record.figures.isEmpty()) {
        text += '\n';
        AppendReportLine(text, texts::HealthReportFigures, {});
        for (const THealthRecord::TFigure& figure : record.figures)
            AppendReportLine(text, texts::HealthReportFigure, {Std(figure.label), Std(figure.value)});
    }
    if (!record.attributes.isEmpty()) {
        text += '\n';
        AppendReportLine(text, texts::HealthReportAttributes, {});
        for (const THealthRecord::TAttribute& attribute : record.attributes) {
            // Stays empty for an attribute that has not failed; "now" gives the present failure,
            // and any other non-empty word counts as a past one.
            const std::string failed =
                attribute.whenFailed.isEmpty()
                    ? std::string()
                    : platform::FormatText(texts::HealthReportAttributeFailed,
                                           {attribute.whenFailed == QLatin1String("now") ? texts::HealthFailedNow
                                                                                         : texts::HealthFailedPast});
            AppendReportLine(text, texts::HealthReportAttribute,
                             {std::to_string(attribute.id), Std(attribute.label), std::to_string(attribute.value),
                              std::to_string(attribute.worst), std::to_string(attribute.threshold), Std(attribute.raw),
                              failed});
        }
    }
    text += '\n';
    AppendReportLine(text, texts::HealthReportLog, {});
    // The log's heading is written even without entries, followed by a line saying so.
    if (record.selfTests.isEmpty()) AppendReportLine(text, texts::HealthReportIndented, {texts::HealthLogEmpty});
    for (const THealthRecord::TSelfTest& test : record.selfTests)
        AppendReportLine(text, texts::HealthReportLogEntry,
                         {Std(test.type), Std(test.status), test.hours ? std::to_string(*test.hours) : std::string("?")});
}

std::string HealthReportText(const THealthReportFacts& facts, const THealthRecord& record) {
    std::string text;
    AppendReportHeader(text, Std(facts.readAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))), texts::HealthCommandName);
    // The description is optional: without it the device's path stands alone instead of leaving a
    // dangling separator.
    AppendReportLine(text, texts::HealthReportDevice,
                     {facts.description.isEmpty()
                          ? Std(facts.device)
                          : platform::FormatText(texts::DeviceLine, {Std(facts.device), Std(facts.description)})});
    text += '\n';
    AppendHealthSection(text, record);
    if (!facts.lastSelfTest.isEmpty()) {
        text += '\n';
        AppendReportLine(text, texts::HealthReportLastTest, {Std(facts.lastSelfTest)});
    }
    return text;
}

// Year first and fixed widths make the names sort by date, and the time goes without colons, which
// Windows forbids in file names.
std::string HealthReportFileName(const QDateTime& readAt) {
    return platform::FormatText(texts::HealthReportFileNamePattern,
                                {Std(readAt.toString(QStringLiteral("yyyy-MM-dd-HHmmss")))});
}
