#pragma once
// How the run of a device tool's window ends, whatever asks for it: its stop
// (the button, Échap), a close of its window, a close of the main window, a
// signal to the program. One policy for every device tool:
// - a stop asks the child to end and returns at once; the window says it is
//   stopping, and the runner kills a child that has not ended within the
//   command's patience (see TDeviceRunner). A run that must go to its end (a
//   restore) is not stopped: it is waited for.
// - a close stops the same way and the window closes once the child has
//   ended: a child that writes (the probe, the restore) puts the device's
//   content back first, minutes if need be, and the window shows it until
//   then; a child that only reads (the scan) ends within seconds and is
//   waited for in place, the close returning once it is gone. Either way no
//   child is left behind a closed window.
// - the main window closing, or a signal, closes every device window that
//   runs; the main window closes once the last child has ended.
#include <QObject>
#include <QPointer>
#include <functional>

class QCloseEvent;
class QWidget;
class TDeviceRunner;

class TDeviceRunEnd : public QObject {
    Q_OBJECT
public:
    // `stopping` shows that the child was asked to stop; `mayStop` says whether the run may be stopped now.
    TDeviceRunEnd(QWidget& window, TDeviceRunner& runner, std::function<void()> stopping,
                  std::function<bool()> mayStop);

    // The stop button, Échap: false when nothing was asked (not running, or a run that goes to its end).
    bool Stop();
    // From the window's closeEvent.
    void Close(QCloseEvent* event);
    // From the window, once it has shown how the child ended: a close asked for meanwhile happens now.
    void Ended();
    // The program is ending: the window is closed as above; `ended` runs once its child has ended,
    // when it did not at once. True while the child still runs. The window disconnects the runner
    // from this before it ends its child in its destructor.
    bool EndForQuit(const std::function<void()>& ended);

private:
    QWidget& FWindow;
    TDeviceRunner& FRunner;
    std::function<void()> FStopping;
    std::function<bool()> FMayStop;
    bool FCloseWhenEnded = false;
    bool FEndAwaited = false;
};

// Every window of type `Window` that `owner` holds ends its run as the
// program ends (TDeviceRunEnd::EndForQuit); true while one still runs.
template <typename Window>
bool EndDeviceRunsOf(QObject& owner, const std::function<void()>& ended) {
    bool running = false;
    for (Window* window : owner.findChildren<Window*>(Qt::FindDirectChildrenOnly))
        running = window->RunEnd().EndForQuit(ended) || running;
    return running;
}
