#pragma once
// What the GUI tests share: services whose clock and free space the test
// controls, the main window with its dialogs, and a driver for modal dialogs.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "foldertest/DossierForm.h"
#include "freespacetest/DisqueForm.h"
#include "platform/SystemServices.h"
#include "shell/TestForm.h"

// Runs `call` on the window's thread and returns its result: at once from
// there, else waiting for that thread's event loop (which runs while a test does).
// The hand-over goes through a lock of the standard library, which
// ThreadSanitizer sees (it does not see inside Qt).
template <typename Call>
auto OnWindowThread(Call call) -> decltype(call()) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return call();
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    decltype(call()) result{};
    std::unique_lock waiting(lock);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            std::lock_guard held(lock);
            result = call();
            finished = true;
            done.notify_one();
        },
        Qt::QueuedConnection);
    done.wait(waiting, [&] { return finished; });
    return result;
}

// The tick count is set by the test; the free space is the system's unless
// `FreeSpaceHook` answers instead. Every answer is recorded. The hook runs on
// the window's thread, once the window shows what the test reported before the
// query, so that it may look at the window and act on it as a user would.
class FakeServices : public platform::SystemServices {
public:
    std::uint32_t Tick = 1000000;
    std::function<std::int64_t(const std::string& root, std::int64_t realAnswer)> FreeSpaceHook;
    mutable std::vector<std::int64_t> Answers;

    std::uint32_t TickCount() const override { return Tick; }
    std::int64_t FreeSpace(const std::string& root) const override {
        std::int64_t answer = platform::SystemServices::FreeSpace(root);
        if (FreeSpaceHook) {
            answer = OnWindowThread([&] {
                if (TestForm != nullptr) TestForm->ShowPendingEvents();
                return FreeSpaceHook(root, answer);
            });
        }
        Answers.push_back(answer);
        return answer;
    }
};

// The main window and its two dialogs, as start-up makes them.
struct MainWindowFixture {
    FakeServices Services;
    TTestForm Form{Services};

    MainWindowFixture() {
        TestForm = &Form;
        DisqueForm = new TDisqueForm(&Form);
        DossierForm = new TDossierForm(&Form);
    }
    ~MainWindowFixture() {
        DossierForm = nullptr;
        DisqueForm = nullptr;
        TestForm = nullptr;
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
};

// Runs `act` on the modal dialog as soon as it is shown (looks for it a
// limited number of times, so a dialog that never comes cannot hang the test).
inline void WhenModalShown(std::function<void(QDialog*)> act, int attemptsLeft = 1000) {
    QTimer::singleShot(0, [act, attemptsLeft] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible())
            act(dialog);
        else if (attemptsLeft > 0)
            WhenModalShown(act, attemptsLeft - 1);
    });
}

// What a result icon says first: "Réussi", "Échec" or "Pas de résultat"
// (after a test, the summary line follows a dash).
inline QString Verdict(const QWidget* image) {
    return image->accessibleDescription().section(QStringLiteral(" — "), 0, 0);
}

// The names of the files in `folder`.
inline QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

inline constexpr qint64 Block = 524288;
