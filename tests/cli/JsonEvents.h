#pragma once
// The program's --json output as a test reads it: one event an output line.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace testsupport {

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Every line, each a JSON object.
inline std::vector<QJsonObject> Events(const std::vector<std::string>& lines) {
    std::vector<QJsonObject> events;
    for (const std::string& line : lines) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        events.push_back(document.object());
    }
    return events;
}

// Every line of the child's standard output.
inline std::vector<QJsonObject> Events(const ChildProcess& child) { return Events(child.OutputLines()); }

// The events of that name, in order.
inline std::vector<QJsonObject> Named(const std::vector<QJsonObject>& events, const char* name) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& event : events)
        if (event.value("event").toString() == name) found.push_back(event);
    return found;
}

}  // namespace testsupport
