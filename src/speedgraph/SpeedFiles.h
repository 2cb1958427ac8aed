#pragma once
// The speeds of a run kept beside its report, under the report's name: the
// graph as a PNG picture ("rapport.png") and every interval as CSV
// ("rapport.csv": step, from, to, seconds, bytes_per_second, with a header
// line; from and to in bytes of the step; one row per point of the series, so
// a very long step gives rows that gather several intervals).
#include <QString>
#include <string>

class QPalette;
struct TRunRecord;

std::string SpeedCsvText(const TRunRecord& run);

// `reportPath` with `suffix` ("png") in place of its own: "a/rapport.txt" gives "a/rapport.png".
QString BesideReport(const QString& reportPath, const QString& suffix);

// Saves both; raises platform::Exception, with the file's name and the
// system's reason, when one cannot be saved (nothing partial is left).
void SaveSpeedFiles(const TRunRecord& run, const QString& reportPath, const QPalette& palette);
