/*
 * Turns one JSON line of the performance test's output into a typed TPerformanceEvent. The line
 * must be an object that belongs to this test; its event name then selects the kind and the fields
 * that are read, and the other fields keep their defaults. Cells, states and steps travel as text
 * codes, which are translated through the engine's own tables. A line that is malformed, belongs
 * to another test or holds an unknown code yields nullopt rather than a half-filled event. No
 * state is kept between calls.
 */
#include "performance/PerformanceEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "devicetools/EventFields.h"
#include "engine/EventSchema.h"
#include "engine/performance/PerformanceGrid.h"

namespace {

namespace events = engine::events;
namespace field = engine::events::field;
namespace name = engine::events::name;

using namespace eventfields;

// Translates the engine's state code into the state the grid shows; WrongData becomes Flagged. An
// unknown code gives nullopt, which makes the caller drop the whole line.
std::optional<TGridFigure::TState> StateOf(const QString& code) {
    const std::optional<engine::TCellState> state = events::FromCode<engine::TCellState>(code.toStdString());
    if (!state) return std::nullopt;
    switch (*state) {
        case engine::TCellState::Measured: return TGridFigure::TState::Measured;
        case engine::TCellState::WrongData: return TGridFigure::TState::Flagged;
        case engine::TCellState::NotMeasured: return TGridFigure::TState::NotMeasured;
    }
    // Reached when the engine knows a state that the switch does not list; a new state needs its
    // own case, or its cells are dropped.
    return std::nullopt;
}

}  // namespace

std::optional<TPerformanceEvent> ParsePerformanceEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Broken JSON gives a null document, which fails this check just as an array does.
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (String(object, field::Test) != Latin1(events::Code(engine::TTestId::Performance))) return std::nullopt;
    const QString event = String(object, field::Event);
    TPerformanceEvent parsed;
    parsed.seconds = Value(object, field::Seconds).toDouble();
    if (event == Latin1(name::PerformanceTarget)) {
        parsed.kind = TPerformanceEventKind::TestStarted;
        parsed.path = String(object, field::Path);
        parsed.size = Integer(object, field::Span);
        parsed.readOnly = Value(object, field::ReadOnly).toBool();
        parsed.runs = static_cast<int>(Integer(object, field::Runs));
        parsed.runSeconds = Value(object, field::RunSeconds).toDouble();
    } else if (event == Latin1(name::Step) || event == Latin1(name::Progress)) {
        // Step and progress events name their step, and preparing the test file is the one step
        // reported from here; the others are refused.
        if (String(object, field::Step) != Latin1(events::Code(engine::TStep::PreparingTestFile))) return std::nullopt;
        parsed.kind = TPerformanceEventKind::Preparing;
        parsed.done = Integer(object, field::Done);
        parsed.total = Integer(object, field::Total);
    } else if (event == Latin1(name::PerformanceRun) || event == Latin1(name::PerformanceCell)) {
        parsed.cell = engine::GridCellOf(String(object, field::Cell).toStdString());
        // A negative index means that the code names no cell of the grid, so it must not get
        // through to be used as an index.
        if (parsed.cell < 0) return std::nullopt;
        parsed.run = static_cast<int>(Integer(object, field::Run));
        if (event == Latin1(name::PerformanceRun)) {
            parsed.kind = TPerformanceEventKind::Measuring;
            // A run that is starting has no state or figures yet; going on would make StateOf
            // refuse it.
            return parsed;
        }
        const std::optional<TGridFigure::TState> state = StateOf(String(object, field::State));
        if (!state) return std::nullopt;
        parsed.kind = TPerformanceEventKind::Figure;
        parsed.figure.state = *state;
        parsed.figure.bytesPerSecond = Integer(object, field::BytesPerSecond);
        parsed.figure.iops = Integer(object, field::Iops);
        parsed.figure.meanLatencyNs = Integer(object, field::MeanLatencyNs);
        parsed.figure.p99LatencyNs = Integer(object, field::P99LatencyNs);
        parsed.figure.wrongSectors = Integer(object, field::WrongSectors);
    } else if (event == Latin1(name::PerformanceVerdict)) {
        parsed.kind = TPerformanceEventKind::Classes;
        // Empty texts are left out, so classLines holds zero to two lines, speed class before
        // application class. A lone line therefore does not tell by its position which class it
        // is.
        for (const std::string_view key : {field::SpeedClassText, field::ApplicationClassText})
            if (const QString line = String(object, key); !line.isEmpty()) parsed.classLines << line;
    } else if (event == Latin1(name::Error)) {
        parsed.kind = TPerformanceEventKind::Error;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Notice)) {
        parsed.kind = TPerformanceEventKind::Notice;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Summary)) {
        parsed.kind = TPerformanceEventKind::Summary;
        parsed.result = String(object, field::Result);
        parsed.text = String(object, field::Text);
    } else {
        return std::nullopt;
    }
    return parsed;
}
