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
inline constexpr std::string_view DeviceSizeError = "Impossible de connaître la taille du périphérique \"%s\". %s";

}  // namespace platform::texts
