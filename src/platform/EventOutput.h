#pragma once
// Where the command line writes its lines instead of standard output (its
// --sortie option): an ordinary file, created (0644 whatever the umask) or
// emptied, or a pipe that another program reads (POSIX: a FIFO, whose opening
// waits for its reader; Windows: a named pipe, \\.\pipe\NAME, that its reader
// created). Never a device (block or character), a link, the file that the
// test reads, nor an image that a loop device shows, however the path names
// it (a link or a hard link): those are refused before anything is written or
// emptied, and what is checked is the handle that is then written through.
// The handle closes with the object. Standard output is one too, for the
// lines that go there (never closed: the shell may share it).
//
// A reader never holds the program (POSIX). A test must stop when asked, and
// the capacity probe must restore its device: neither may hang in a write
// because a reader stopped reading (a FIFO kept open, a `| reader` that is
// stuck). So every write to a pipe, a FIFO, a socket or a terminal first
// waits in poll() for the output and for the stop signals' handle together,
// and writes no more than PIPE_BUF bytes, what poll() promises a pipe takes
// at once (a line no longer than that reaches its reader whole or not at all):
// - a reader that takes no byte for ReaderPatienceMs is gone, as one that
//   closed its end: nothing more is written there, and the test stops as for
//   a closed pipe (exit 141, or the signal's code when a signal came); one
//   that pauses for less loses nothing;
// - a stop signal (SIGINT, SIGTERM, SIGHUP) ends the wait at once, so that
//   the test takes its stop; what its reader could not take then is held
//   back, given out as it takes it without ever waiting, and given a last
//   ReaderPatienceMs by Drain() at the test's end;
// - a terminal is waited for without a bound until a stop (Ctrl+S pauses it
//   at its user's wish); a regular file or /dev/null is written as always.
// O_NONBLOCK is set only on a description that the program holds alone: the
// FIFO that it opened, or a pipe on standard output opened again through
// /proc, never the shell's; where that reopening fails, the poll() and the
// writes no larger than PIPE_BUF are what keep the write from blocking.
// Windows: the writes wait as before; no signal stops a command there.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class StopSignals;

// How long a reader may take no byte before it counts as gone: any reader
// that is alive takes a page within far less (a process that is scheduled, a
// window's event loop, a `tee` onto a slow disk), while a probe whose device
// holds its stamps, or a user who asked to stop, should not wait longer.
inline constexpr int ReaderPatienceMs = 5000;

// What may make a write wait, and so for how long.
enum class TOutputWait : unsigned char {
    None,      // a regular file, /dev/null: written at once
    Terminal,  // waited for without a bound until a stop
    Reader,    // a pipe, a FIFO, a socket: ReaderPatienceMs at most
};

// The program's standard output, as an event output.
struct TStandardOutput {};

class TEventOutput {
public:
    // `spared`: the path that the test reads (an image file must not be
    // emptied by its own scan's output). Raises platform::Exception with the
    // user's text.
    TEventOutput(const std::string& path, const std::string& spared);
    // Standard output: a failure other than its reader's going (a full disk
    // under a file) loses that line only, and the next ones are tried.
    explicit TEventOutput(TStandardOutput);
    ~TEventOutput();
    TEventOutput(const TEventOutput&) = delete;
    TEventOutput& operator=(const TEventOutput&) = delete;

    // A stop caught by `stops` (may be null) ends any wait for the reader.
    void WakeOnStop(const StopSignals* stops) { FSignals = stops; }
    // Writes all of `text`, or holds back what a stop kept from waiting;
    // false when the output is given up (its reader gone or stalled, or, but
    // for standard output, any failure), and for every write after that: the
    // lines that follow would be lost.
    bool Write(std::string_view text);
    // Gives what a stop held back ReaderPatienceMs at most to be taken; false
    // when the output is given up.
    bool Drain();
    // Why the write failed: the system's text, or empty when the reader went
    // away (a closed pipe, or one that took nothing for ReaderPatienceMs),
    // which stops the test as a closed standard output does.
    const std::string& FailureReason() const { return FFailureReason; }

private:
    // The outcome of a write: 0, or the errno (ETIMEDOUT: a stalled reader).
    bool Settle(int error);

    std::intptr_t FHandle = -1;  // what is written through
    bool FOwnsHandle = true;     // closed with the object
    bool FStandard = false;
    TOutputWait FWait = TOutputWait::None;
    const StopSignals* FSignals = nullptr;
    std::string FHeldBack;  // what a stop kept from waiting for its reader
    bool FFailed = false;
    std::string FFailureReason;
};

}  // namespace platform

namespace platform::texts {

inline constexpr std::string_view OutputOpenError = "Impossible d'ouvrir la sortie \"%s\". %s";
inline constexpr std::string_view OutputIsDevice =
    "\"%s\" est un périphérique : la sortie ne va que dans un fichier ou dans un tube.";
inline constexpr std::string_view OutputIsLink =
    "\"%s\" est un lien symbolique : donnez pour la sortie le chemin du fichier lui-même.";
inline constexpr std::string_view OutputNotAFile = "\"%s\" n'est ni un fichier ni un tube : la sortie ne peut pas y aller.";
inline constexpr std::string_view OutputIsAttached =
    "\"%s\" est le fichier image d'un périphérique loop : la sortie doit aller ailleurs.";
inline constexpr std::string_view OutputIsScanned = "\"%s\" est le fichier que le test lit : la sortie doit aller ailleurs.";

}  // namespace platform::texts
