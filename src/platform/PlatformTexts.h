#pragma once
// The platform's own French messages, as the user reads them in error lines.
// Format texts use "%s" placeholders, filled by platform::FormatText.
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::texts {

inline constexpr std::string_view FileOpenError = "Impossible d'ouvrir le fichier \"%s\". %s";
inline constexpr std::string_view FileCreateError = "Impossible de créer le fichier \"%s\". %s";
inline constexpr std::string_view FolderCreateError = "Impossible de créer le dossier \"%s\". %s";
// A folder on the way to root's own files that root does not hold alone (a link, another owner, writable by others).
inline constexpr std::string_view FolderNotRoots =
    "Le dossier \"%s\" n'est pas sûr pour \"%s\" : il doit être un vrai dossier, à root, modifiable par root seul.";
inline constexpr std::string_view ReadError = "Erreur de lecture du flux";
// A read that the system refused, with the system's reason.
inline constexpr std::string_view ReadErrorWithReason = "Erreur de lecture du flux. %s";
inline constexpr std::string_view WriteError = "Erreur d'écriture dans le flux";
// A write or a flush that the system refused, with the system's reason.
inline constexpr std::string_view WriteErrorWithReason = "Erreur d'écriture dans le flux. %s";
inline constexpr std::string_view FileSaveError = "Impossible d'enregistrer le fichier \"%s\". %s";
inline constexpr std::string_view ThreadCreateError = "Erreur de création de thread : %s";
inline constexpr std::string_view StopSignalsError = "Impossible de surveiller les signaux d'arrêt. %s";
// The reason shown when the system has no text for an error number.
inline constexpr std::string_view UnknownSystemError = "Erreur système %s";

// A file of the program's own asked for, and a device or another kind of path found there.
inline constexpr std::string_view NotAnOwnFile = "\"%s\" n'est pas un fichier ordinaire : rien n'y est écrit.";
// The queue of unbuffered requests (io_uring, a completion port) could not be made, with the system's reason.
inline constexpr std::string_view QueueUnavailable =
    "Impossible de préparer la file d'accès directs (io_uring, port de complétion). %s";
// A file that could not be given its size before the test writes it, with the system's reason.
inline constexpr std::string_view ReserveError = "Impossible de réserver %s octets pour le fichier \"%s\". %s";

}  // namespace platform::texts

namespace platform {

// Replaces each "%s" of `format` in turn with the next argument; a "%s" without
// an argument left is kept as it stands. Pure: no locale, no state.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace platform

// Whole devices and image files, read below any file system.
namespace platform::texts {

inline constexpr std::string_view DeviceOpenError = "Impossible d'ouvrir le périphérique \"%s\". %s";
inline constexpr std::string_view NotADevice =
    "\"%s\" n'est ni un périphérique de stockage ni un fichier image : il n'y a rien à lire.";
// The path named one thing when it was looked at and another once opened (a link or a file put in its place).
inline constexpr std::string_view DeviceChanged =
    "\"%s\" a changé pendant son ouverture : ce n'est plus ce qui a été vérifié, rien n'y est lu ni écrit.";
inline constexpr std::string_view DeviceSizeError = "Impossible de connaître la taille du périphérique \"%s\". %s";
// The capacity probe's exclusive hold, refused because someone else holds the device or the image.
inline constexpr std::string_view DeviceBusy =
    "Le périphérique \"%s\" est utilisé par un autre programme (système de fichiers monté, ou ouvert en exclusivité).";
inline constexpr std::string_view ImageBusy =
    "Le fichier image \"%s\" est utilisé par un autre programme, qui l'a ouvert en exclusivité.";
// An image shown by a loop device: whatever uses that device may write to the image meanwhile.
inline constexpr std::string_view ImageAttached =
    "Le fichier image \"%s\" est attaché au périphérique %s, par lequel d'autres programmes peuvent y écrire.";
// Windows: a volume of the disk that cannot be locked (files open on it), with the system's reason.
inline constexpr std::string_view VolumeBusy =
    "Le volume %s du périphérique \"%s\" est utilisé par un autre programme : il ne peut pas être verrouillé. %s";
// A write asked of a device opened for reading only (the surface scan's): nothing is written.
inline constexpr std::string_view DeviceReadOnly = "Le périphérique \"%s\" est ouvert en lecture seule : rien n'y est écrit.";

}  // namespace platform::texts
