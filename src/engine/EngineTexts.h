#pragma once
// The texts the tests themselves produce: error lines and their contexts.
// UTF-8, with "%s" placeholders filled by platform::FormatText.
#include <string_view>

namespace texts {

inline constexpr std::string_view ErrorLine = "[Erreur] %s: %s";
inline constexpr std::string_view CreateContext = "Création du fichier";
inline constexpr std::string_view TestFileContext = "Test du fichier %s";
inline constexpr std::string_view TempFilePrefix = "TMP";
inline constexpr std::string_view FreeSpaceUnknown = "Impossible de connaître l'espace libre du disque \"%s\".";
inline constexpr std::string_view DriveNotFound = "Le disque choisi est introuvable.";

}  // namespace texts
