/*
 * Turns the speeds recorded in a run into a PNG picture and a CSV table, and writes both next to
 * the report. SaveSpeedFiles draws the picture into memory, has SpeedCsvText build the table and
 * gets each file's name from BesideReport. The table takes the tests in order, with the write
 * series of each before its read series.
 */
#include "speedgraph/SpeedFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <string_view>

#include "engine/speed/SpeedSeries.h"
#include "platform/FileSave.h"
#include "shell/RunLog.h"
#include "shell/SpeedChart.h"

namespace {

// The word for the CSV's step column. There is no default label, so that a compiler can warn of a
// step added without a word.
std::string_view StepCode(engine::TStep step) {
    switch (step) {
        case engine::TStep::CreatingTempFile: return "fill";
        case engine::TStep::TestingTempFile: return "read_back";
        case engine::TStep::VerifyingTempFile: return "verify";
        case engine::TStep::ReadingFile: return "read_files";
        case engine::TStep::ScanningSurface: return "surface";
        case engine::TStep::PreparingTestFile: return "perf_prepare";
        case engine::TStep::Measuring: return "perf_measure";
        case engine::TStep::InitialisingBuffer: break;
    }
    return "prepare";
}

// Seconds with six decimals, from the integer: no locale can turn the point into a comma.
std::string Seconds(std::int64_t nanoseconds) {
    const std::int64_t micro = nanoseconds / 1000;
    // The added million keeps the fraction's leading zeros: 2'050'000'000 ns is 2'050'000 µs, the
    // sum is "1050000", and without its first digit the text ends as "2.050000".
    const std::string fraction = std::to_string(1'000'000 + micro % 1'000'000);
    return std::to_string(micro / 1'000'000) + "." + fraction.substr(1);
}

void AddRows(std::string& csv, engine::TStep step, const engine::TSpeedSeries& series) {
    for (const engine::TSpeedPoint& point : series.Points()) {
        // The rate comes from the full nanoseconds, not from the seconds cut to whole microseconds
        // beside it.
        csv += std::string(StepCode(step)) + "," + std::to_string(point.from) + "," + std::to_string(point.to) + "," +
               Seconds(point.nanoseconds) + "," +
               std::to_string(engine::BytesPerSecond(point.to - point.from, point.nanoseconds)) + "\n";
    }
}

}  // namespace

std::string SpeedCsvText(const TRunRecord& run) {
    std::string csv = "step,from,to,seconds,bytes_per_second\n";
    for (const TTestRecord& test : run.tests) {
        AddRows(csv, engine::TStep::CreatingTempFile, test.speeds.write);
        AddRows(csv, test.speeds.readStep, test.speeds.read);
    }
    return csv;
}

QString BesideReport(const QString& reportPath, const QString& suffix) {
    const QFileInfo report(reportPath);
    // A report itself named .png or .csv keeps its name whole: its neighbours never replace it.
    const QString own = report.suffix().toLower();
    // "rapport.v2.txt" gives "rapport.v2.png", as only the last suffix goes; "rapport.png" gives
    // "rapport.png.png".
    const QString base = own == QLatin1String("png") || own == QLatin1String("csv") || report.suffix().isEmpty()
                             ? report.fileName()
                             : report.completeBaseName();
    return report.dir().filePath(base + QLatin1Char('.') + suffix);
}

void SaveSpeedFiles(const TRunRecord& run, const QString& reportPath, const QPalette& palette) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    SpeedChartImage(run, palette).save(&buffer, "PNG");
    const auto save = [&](const QString& suffix, std::string_view contents) {
        platform::SaveWholeFile(QDir::toNativeSeparators(BesideReport(reportPath, suffix)).toStdString(), contents);
    };
    // The view points into the bytes of `png`, which must stay unchanged until the save returns.
    save(QStringLiteral("png"), std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    save(QStringLiteral("csv"), SpeedCsvText(run));
}
