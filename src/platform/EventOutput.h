#pragma once
// Where the command line writes its lines instead of standard output (its
// --sortie option): an ordinary file, created (0644 whatever the umask) or
// emptied, or a pipe that another program reads (POSIX: a FIFO, whose opening
// waits for its reader; Windows: a named pipe, \\.\pipe\NAME, that its reader
// created). Never a device (block or character), a link, the file that the
// test reads, nor an image that a loop device shows, however the path names
// it (a link or a hard link): those are refused before anything is written or
// emptied, and what is checked is the handle that is then written through.
// The handle closes with the object.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TEventOutput {
public:
    // `spared`: the path that the test reads (an image file must not be
    // emptied by its own scan's output). Raises platform::Exception with the
    // user's text.
    TEventOutput(const std::string& path, const std::string& spared);
    ~TEventOutput();
    TEventOutput(const TEventOutput&) = delete;
    TEventOutput& operator=(const TEventOutput&) = delete;

    // Writes all of `text`; false when the write failed, and for every write
    // after that: the lines that follow would be lost.
    bool Write(std::string_view text);
    // Why the write failed: the system's text, or empty when the reader went
    // away (a closed pipe), which stops the test as a closed standard output does.
    const std::string& FailureReason() const { return failureReason_; }

private:
    std::intptr_t handle_ = -1;
    bool failed_ = false;
    std::string failureReason_;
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
