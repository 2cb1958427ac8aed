#pragma once
// The choices the program remembers between runs: the last folder of the
// folder dialog, the last drive of the disk dialog, and whether the free-space
// test verifies what it reads back. A settings file that cannot be read, or
// holds anything else, gives the defaults: nothing remembered, no verification.
#include <QSettings>
#include <string>

// Names the program once, at start-up, for its settings, the system's folders
// and the desktop, which matches its windows to its menu entry.
void NameTheProgram();

class TProgramSettings {
public:
    // The settings file of the user who runs the program (an INI file on every system).
    TProgramSettings();

    std::string LastFolder() const;
    void SetLastFolder(const std::string& folder);
    std::string LastDrive() const;
    void SetLastDrive(const std::string& drive);
    bool VerifyReadBack() const;
    void SetVerifyReadBack(bool verify);

private:
    std::string Text(const char* key) const;

    QSettings FSettings;
};
