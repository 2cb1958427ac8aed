#pragma once
// The report of a device's health as the user keeps it (Ctrl+S of its window):
// a UTF-8 text in the main window's report's form: the program, the date, the
// device, then the health section: the verdict with its reasons, the identity,
// the overall assessment, the figures that matter, the whole attribute table
// and the self-test log.
#include <QDateTime>
#include <QString>
#include <string>

#include "devicetools/HealthRecord.h"

struct THealthReportFacts {
    QString device;
    QString description;     // "Modèle — 16.0 Go", as the dialog showed it
    QDateTime readAt;        // when the health shown was read
    QString lastSelfTest;    // how a self-test of this window ended, if one ran
};

std::string HealthReportText(const THealthReportFacts& facts, const THealthRecord& record);
// The section alone, from "Santé : ..." on.
void AppendHealthSection(std::string& text, const THealthRecord& record);
// "rapport-sante-2024-05-12-140327.txt"
std::string HealthReportFileName(const QDateTime& readAt);
