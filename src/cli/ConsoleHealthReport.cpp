#include "cli/ConsoleReport.h"

#include "cli/CommandLineTexts.h"
#include "cli/JsonLine.h"
#include "engine/EventSchema.h"
#include "engine/health/AttributeNames.h"
#include "platform/EventOutput.h"
#include "platform/PlatformTexts.h"
#include "platform/StopSignals.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"
#include "utils/VisibleText.h"

namespace cli {

namespace health = engine::health;
namespace field = engine::events::field;
namespace name = engine::events::name;
using engine::events::Code;
using platform::FormatText;

namespace {

constexpr std::int64_t ProgressEveryMs = 1000;

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (const std::string& text : texts) json += (json.size() > 1 ? "," : "") + JsonString(text);
    return json + "]";
}

std::string JsonObjects(const std::vector<std::string>& lines) {
    std::string json = "[";
    for (const std::string& line : lines) {
        if (json.size() > 1) json += ",";
        json += line.substr(0, line.size() - 1);  // without its new line
    }
    return json + "]";
}

std::string SmartPassedText(const std::optional<bool>& passed) {
    if (!passed) return std::string(texts::cli::HealthAssessmentNone);
    return std::string(*passed ? texts::cli::HealthAssessmentPassed : texts::cli::HealthAssessmentFailed);
}

std::string RotationText(const std::optional<int>& rate) {
    if (!rate) return {};
    if (*rate == 0) return std::string(texts::cli::HealthSolidState);
    return FormatText(texts::cli::HealthRotation, {std::to_string(*rate)});
}

std::string_view KindText(health::TSelfTestKind kind) {
    return kind == health::TSelfTestKind::Short ? texts::cli::SelfTestShort : texts::cli::SelfTestExtended;
}

}  // namespace

void TConsoleReport::HealthRead(const engine::THealthRead& read) {
    FHealth = read.reading;
    if (FOptions.json) {
        WriteHealthJson(read.device, read.reading, read.milliseconds);
    } else {
        WriteHealthText(read.device, read.reading);
    }
}

void TConsoleReport::WriteHealthText(const std::string& device, const health::THealthReading& reading) {
    if (reading.state != health::THealthState::Read) {
        WriteLine(VisibleText(reading.problem) + "\n");
        return;
    }
    const health::THealthData& data = reading.data;
    std::string text = FormatText(texts::cli::HealthTitle, {VisibleText(device)}) + "\n";
    const auto row = [&text](std::string_view label, const std::string& value) {
        if (!value.empty()) text += FormatText(texts::cli::HealthRow, {label, VisibleText(value)}) + "\n";
    };
    row(texts::cli::HealthFamily, data.modelFamily);
    row(texts::cli::HealthModel, data.model);
    row(texts::cli::HealthSerial, data.serial);
    row(texts::cli::HealthFirmware, data.firmware);
    if (data.capacityBytes) row(texts::cli::HealthCapacity, FormatByteSize(*data.capacityBytes));
    row(texts::cli::HealthInterface,
        reading.deviceType.empty() ? data.protocol : data.protocol + " (-d " + reading.deviceType + ")");
    row(texts::cli::HealthRotationLabel, RotationText(data.rotationRate));
    row(texts::cli::HealthAssessment, SmartPassedText(data.smartPassed));
    for (const health::THealthFigure& figure : health::KeyFigures(data)) row(figure.label, figure.value);
    if (!data.attributes.empty()) {
        text += std::string(texts::cli::HealthAttributesTitle) + "\n";
        for (const health::TAtaAttribute& attribute : data.attributes) {
            char line[512];
            std::snprintf(line, sizeof line, "  %3d %-36s %3d %3d %3d  %s%s\n", attribute.id,
                          VisibleText(health::AttributeLabel(attribute)).c_str(), attribute.value, attribute.worst,
                          attribute.threshold,
                          VisibleText(attribute.rawText.empty() ? std::to_string(attribute.raw) : attribute.rawText).c_str(),
                          attribute.whenFailed.empty() ? "" : ("  (" + attribute.whenFailed + ")").c_str());
            text += line;
        }
    }
    if (!data.selfTests.empty()) {
        text += std::string(texts::cli::HealthSelfTestsTitle) + "\n";
        for (const health::TSelfTestEntry& entry : data.selfTests)
            text += FormatText(texts::cli::HealthSelfTestRow,
                               {VisibleText(entry.type), VisibleText(entry.status),
                                entry.hours ? std::to_string(*entry.hours) : std::string("?")}) +
                    "\n";
    }
    WriteLine(text);
}

void TConsoleReport::WriteHealthJson(const std::string& device, const health::THealthReading& reading,
                                           std::int64_t milliseconds) {
    const health::THealthData& data = reading.data;
    TJsonLine line;
    line.Add(field::Event, name::Health)
        .Add(field::Test, Code(engine::TTestId::Health))
        .Add(field::Path, device)
        .Add(field::State, Code(reading.state))
        .Add(field::Verdict, Code(reading.judgement.verdict))
        .Add(field::VerdictText, health::VerdictWord(reading.judgement.verdict))
        .AddRaw(field::Reasons, JsonStrings(reading.judgement.reasons))
        .Add(field::Message, reading.problem)
        .Add(field::DeviceType, reading.deviceType)
        .Add(field::Protocol, data.protocol)
        .Add(field::ModelFamily, data.modelFamily)
        .Add(field::Model, data.model)
        .Add(field::Serial, data.serial)
        .Add(field::Firmware, data.firmware)
        .AddOrNull(field::CapacityBytes, data.capacityBytes.value_or(-1))
        .AddOrNull(field::RotationRate, data.rotationRate.value_or(-1));
    if (data.smartPassed) {
        line.Add(field::SmartPassed, *data.smartPassed);
    } else {
        line.AddRaw(field::SmartPassed, "null");
    }
    std::vector<std::string> figures;
    for (const health::THealthFigure& figure : health::KeyFigures(data))
        figures.push_back(TJsonLine().Add(field::Label, figure.label).Add(field::Value, figure.value).Text());
    line.AddRaw(field::Figures, JsonObjects(figures));
    std::vector<std::string> attributes;
    for (const health::TAtaAttribute& attribute : data.attributes) {
        attributes.push_back(TJsonLine()
                                 .Add(field::Id, static_cast<std::int64_t>(attribute.id))
                                 .Add(field::Name, attribute.name)
                                 .Add(field::Label, health::AttributeLabel(attribute))
                                 .Add(field::Value, static_cast<std::int64_t>(attribute.value))
                                 .Add(field::Worst, static_cast<std::int64_t>(attribute.worst))
                                 .Add(field::Threshold, static_cast<std::int64_t>(attribute.threshold))
                                 .Add(field::Raw, attribute.raw)
                                 .Add(field::RawText, attribute.rawText)
                                 .Add(field::WhenFailed, attribute.whenFailed)
                                 .Text());
    }
    line.AddRaw(field::Attributes, JsonObjects(attributes));
    std::vector<std::string> selfTests;
    for (const health::TSelfTestEntry& entry : data.selfTests) {
        selfTests.push_back(TJsonLine()
                                .Add(field::Type, entry.type)
                                .Add(field::Status, entry.status)
                                .Add(field::Passed, entry.passed && !entry.aborted)
                                .AddOrNull(field::Hours, entry.hours.value_or(-1))
                                .Text());
    }
    line.AddRaw(field::SelfTests, JsonObjects(selfTests))
        .Add(field::SelfTestRunning, data.selfTest.running)
        .Add(field::SmartctlExitStatus, static_cast<std::int64_t>(data.exitStatus))
        .AddSeconds(field::SmartctlSeconds, reading.smartctlMs)
        .AddSeconds(field::Seconds, milliseconds);
    WriteLine(line.Text());
}

void TConsoleReport::SelfTestStarted(health::TSelfTestKind kind) {
    FLastProgress = Clock::now();
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::SelfTest)
                      .Add(field::Test, Code(engine::TTestId::Health))
                      .Add(field::Kind, Code(kind))
                      .Add(field::State, engine::events::SelfTestStartedState)
                      .Text());
    } else {
        WriteLine(FormatText(texts::cli::SelfTestStartedLine, {KindText(kind)}) + "\n");
    }
}

void TConsoleReport::SelfTestProgress(const health::TSelfTestProgress& progress) {
    const auto now = Clock::now();
    if (now - FLastProgress < std::chrono::milliseconds(ProgressEveryMs)) return;
    FLastProgress = now;
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::SelfTest)
                      .Add(field::Test, Code(engine::TTestId::Health))
                      .Add(field::Kind, Code(progress.kind))
                      .Add(field::State, engine::events::SelfTestRunningState)
                      .AddOrNull(field::DonePercent, progress.donePercent.value_or(-1))
                      .AddOrNull(field::SecondsLeft, progress.secondsLeft.value_or(-1))
                      .Add(field::Text, progress.text)
                      .Text());
        return;
    }
    const std::string left = progress.secondsLeft ? FormatText(texts::cli::SelfTestLeft,
                                                               {FormatDuration(*progress.secondsLeft * 1000)})
                                                  : std::string();
    WriteLine(FormatText(texts::cli::SelfTestProgressLine,
                         {KindText(progress.kind),
                          progress.donePercent ? std::to_string(*progress.donePercent) : std::string("?"), left}) +
              "\n");
}

void TConsoleReport::SelfTestEnded(const engine::TSelfTestEnded& ended) {
    const health::TSelfTestKind kind = ended.kind;
    const health::TSelfTestOutcome& outcome = ended.outcome;
    FSelfTestText = outcome.text;
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::SelfTest)
                      .Add(field::Test, Code(engine::TTestId::Health))
                      .Add(field::Kind, Code(kind))
                      .Add(field::State, Code(outcome.result))
                      .Add(field::Text, outcome.text)
                      .Text());
        return;
    }
    WriteLine(FormatText(texts::cli::SelfTestEndedLine, {KindText(kind), VisibleText(outcome.text)}) + "\n");
}

void TConsoleReport::WriteHealthSummary(engine::TOutcome outcome, std::int64_t milliseconds) {
    const health::THealthReading& reading = FHealth;
    const bool judged = reading.state == health::THealthState::Read;
    const bool unread = !judged && reading.state != health::THealthState::NoData;
    std::string text = unread ? FormatText(texts::cli::HealthNotRead, {reading.problem})
                              : FormatText(texts::cli::HealthVerdictLine, {health::VerdictWord(reading.judgement.verdict)});
    if (judged && !reading.judgement.reasons.empty()) {
        std::string reasons;
        for (const std::string& reason : reading.judgement.reasons) reasons += (reasons.empty() ? "" : ", ") + reason;
        text += FormatText(texts::cli::HealthReasons, {reasons});
    }
    if (!FOptions.json) {
        WriteLine(text + FormatText(texts::cli::HealthTimes, {FormatDuration(milliseconds),
                                                              FormatDuration(reading.smartctlMs)}) +
                  "\n");
        return;
    }
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Summary)
                  .Add(field::Test, Code(engine::TTestId::Health))
                  .Add(field::Result, Code(outcome))
                  .Add(field::Verdict, Code(reading.judgement.verdict))
                  .Add(field::Text, text)
                  .AddSeconds(field::Seconds, milliseconds)
                  .Text());
}

}  // namespace cli
