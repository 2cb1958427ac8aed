/*
 * Turns one JSON line of the health command into a typed event, and a health record into the
 * one-line text for a window. ParseHealthEvent checks the line's test and event names, then hands
 * the object to Health or SelfTest, which copy its fields. Missing or mistyped fields do not
 * reject a line: they become empty text, zero, false or an unset optional, depending on the field.
 */
#include "devicetools/HealthRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "devicetools/DeviceTexts.h"
#include "devicetools/EventFields.h"
#include "engine/EventSchema.h"
#include "widgets/QtText.h"

namespace {

namespace field = engine::events::field;
namespace name = engine::events::name;

using namespace eventfields;

// A code that is unknown or missing falls back to NoData, so a new verdict in the events shows as
// no verdict rather than a wrong one.
THealthRecord::TVerdict Verdict(const QString& code) {
    using engine::health::THealthVerdict;
    switch (engine::events::FromCode<THealthVerdict>(code.toStdString()).value_or(THealthVerdict::NoData)) {
        case THealthVerdict::Good: return THealthRecord::TVerdict::Good;
        case THealthVerdict::Caution: return THealthRecord::TVerdict::Caution;
        case THealthVerdict::Bad: return THealthRecord::TVerdict::Bad;
        case THealthVerdict::NoData: break;
    }
    return THealthRecord::TVerdict::NoData;
}

THealthRecord Health(const QJsonObject& object) {
    THealthRecord record;
    record.state = String(object, field::State);
    record.verdict = Verdict(String(object, field::Verdict));
    record.verdictWord = String(object, field::VerdictText);
    // A missing array reads as an empty one, so this loop and those below simply add nothing.
    for (const QJsonValue& reason : Value(object, field::Reasons).toArray()) record.reasons << reason.toString();
    record.message = String(object, field::Message);
    record.modelFamily = String(object, field::ModelFamily);
    record.model = String(object, field::Model);
    record.serial = String(object, field::Serial);
    record.firmware = String(object, field::Firmware);
    record.protocol = String(object, field::Protocol);
    record.deviceType = String(object, field::DeviceType);
    record.capacityBytes = Number(object, field::CapacityBytes);
    // Zero and absent must stay apart: SolidState() takes 0 as a solid-state drive, but looks at
    // the protocol when no rate is set.
    if (const std::optional<qint64> rate = Number(object, field::RotationRate)) record.rotationRate = static_cast<int>(*rate);
    const QJsonValue passed = Value(object, field::SmartPassed);
    // Left unset unless the field is a real boolean, so that an assessment not given is not taken
    // for a failed one.
    if (passed.isBool()) record.assessmentPassed = passed.toBool();
    for (const QJsonValue& value : Value(object, field::Figures).toArray()) {
        const QJsonObject figure = value.toObject();
        record.figures.push_back({String(figure, field::Label), String(figure, field::Value)});
    }
    for (const QJsonValue& value : Value(object, field::Attributes).toArray()) {
        const QJsonObject attribute = value.toObject();
        THealthRecord::TAttribute row;
        row.id = static_cast<int>(Number(attribute, field::Id).value_or(0));
        row.label = String(attribute, field::Label);
        // The label is preferred for display; the attribute's own name stands in when there is
        // none.
        if (row.label.isEmpty()) row.label = String(attribute, field::Name);
        row.value = static_cast<int>(Number(attribute, field::Value).value_or(0));
        row.worst = static_cast<int>(Number(attribute, field::Worst).value_or(0));
        row.threshold = static_cast<int>(Number(attribute, field::Threshold).value_or(0));
        row.whenFailed = String(attribute, field::WhenFailed);
        row.raw = String(attribute, field::RawText);
        // Without a text for the raw value, the plain number is shown, and "0" when that is
        // missing too.
        if (row.raw.isEmpty()) row.raw = QString::number(Number(attribute, field::Raw).value_or(0));
        record.attributes.push_back(row);
    }
    for (const QJsonValue& value : Value(object, field::SelfTests).toArray()) {
        const QJsonObject entry = value.toObject();
        // A log entry that does not say whether it passed counts as passed.
        record.selfTests.push_back({String(entry, field::Type), String(entry, field::Status),
                                    Value(entry, field::Passed).toBool(true), Number(entry, field::Hours)});
    }
    record.selfTestRunning = Value(object, field::SelfTestRunning).toBool();
    const QJsonValue seconds = Value(object, field::SmartctlSeconds);
    if (seconds.isDouble()) record.smartctlSeconds = seconds.toDouble();
    return record;
}

TSelfTestEvent SelfTest(const QJsonObject& object) {
    TSelfTestEvent event;
    event.kind = String(object, field::Kind);
    event.state = String(object, field::State);
    // Unset when the event gives no number, so that unknown progress is not shown as 0 percent.
    if (const std::optional<qint64> done = Number(object, field::DonePercent)) event.donePercent = static_cast<int>(*done);
    event.secondsLeft = Number(object, field::SecondsLeft);
    event.text = String(object, field::Text);
    return event;
}

}  // namespace

std::optional<THealthEvent> ParseHealthEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Text that is not valid JSON, an empty line included, gives a null document and ends here, so
    // callers can pass in whatever the child wrote.
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // Other commands' events may use the same event names, such as the summary, so the test is
    // checked first.
    if (String(object, field::Test) != Latin1(engine::events::Code(engine::TTestId::Health))) return std::nullopt;
    const QString event = String(object, field::Event);
    THealthEvent parsed;
    if (event == Latin1(name::Health)) {
        parsed.kind = THealthEvent::TKind::Health;
        parsed.health = Health(object);
    } else if (event == Latin1(name::SelfTest)) {
        parsed.kind = THealthEvent::TKind::SelfTest;
        parsed.selfTest = SelfTest(object);
    } else if (event == Latin1(name::Summary)) {
        parsed.kind = THealthEvent::TKind::Summary;
        parsed.summaryText = String(object, field::Text);
    } else {
        // An event of another name is no error: the caller gets nothing and goes on to its next
        // line.
        return std::nullopt;
    }
    return parsed;
}

// Builds the text from the inside out. The verdict word "attention" with the reasons "a" and "b"
// becomes "attention — a, b", then "Santé du disque : attention — a, b". Without reasons the word
// stands alone, with no dash after it. An empty result tells the caller that there is nothing to
// show.
QString HealthSummaryLine(const THealthRecord& record) {
    if (!record.HasData() || record.verdictWord.isEmpty()) return {};
    std::string verdict = record.verdictWord.toStdString();
    if (!record.reasons.isEmpty())
        verdict = platform::FormatText(texts::DeviceHealthReasons,
                                       {verdict, record.reasons.join(Text(texts::DeviceHealthReasonSeparator)).toStdString()});
    return Formatted(texts::DeviceHealthLine, {verdict});
}
