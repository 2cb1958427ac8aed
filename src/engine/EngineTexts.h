#pragma once
// The texts the tests themselves produce: error lines and their contexts.
// UTF-8, with "%s" placeholders filled by platform::FormatText.
#include <string_view>

namespace texts {

inline constexpr std::string_view ErrorLine = "[Erreur] %s: %s";
inline constexpr std::string_view CreateContext = "Création du fichier";
inline constexpr std::string_view TestFileContext = "Test du fichier %s";
// A folder that cannot be opened or listed to its end; the message is the system's reason.
inline constexpr std::string_view TestFolderContext = "Test du dossier %s";
inline constexpr std::string_view OutOfMemory = "Mémoire insuffisante";
inline constexpr std::string_view TempFilePrefix = "TMP";
inline constexpr std::string_view FreeSpaceUnknown = "Impossible de connaître l'espace libre du disque \"%s\".";
inline constexpr std::string_view DriveNotFound = "Le disque choisi est introuvable.";
inline constexpr std::string_view DriveFull = "Le disque \"%s\" est plein : moins de %s libres, rien à tester.";
inline constexpr std::string_view ReadBackSizeWrong = "Le fichier contient %s octets, %s y ont été écrits.";
inline constexpr std::string_view DeleteContext = "Suppression du fichier";
inline constexpr std::string_view DeleteError = "Impossible de supprimer le fichier \"%s\". %s";
// A line that informs without reporting a fault: "[Info] <context>: <message>".
inline constexpr std::string_view NoticeLine = "[Info] %s: %s";
inline constexpr std::string_view CompressingDrive =
    "L'espace libre baisse bien moins vite que les données écrites : le disque les compresse. "
    "Le remplissage continue avec des données incompressibles.";

}  // namespace texts

// The checked read-back of the free-space test.
namespace texts {

inline constexpr std::string_view VerifyContext = "Vérification des données";
inline constexpr std::string_view CorruptedRun = "secteurs corrompus de l'octet %s à l'octet %s (%s)";
inline constexpr std::string_view OverwrittenRun =
    "secteurs écrasés de l'octet %s à l'octet %s (%s) : ils portent les données écrites à l'octet %s du test";
inline constexpr std::string_view MoreRuns = "%s autres plages de secteurs défectueux";
inline constexpr std::string_view VerifySummary = "%s corrompus (%s secteurs), %s écrasés (%s secteurs)";
// The checked fill stopped before the drive was full: after how much, and why.
inline constexpr std::string_view EarlyStopOverwritten =
    "remplissage arrêté après %s (%s octets) : les données écrites à l'octet %s du test ont été écrasées par des "
    "écritures suivantes ; le disque ne garde pas tout ce qu'il annonce";
inline constexpr std::string_view EarlyStopLost =
    "remplissage arrêté après %s (%s octets) : les données écrites à l'octet %s du test ont été perdues ; le disque "
    "ne garde pas tout ce qu'il annonce";
inline constexpr std::string_view EarlyStopUnreadable =
    "remplissage arrêté après %s (%s octets) : les données écrites à l'octet %s du test sont illisibles";
// A piece of the file read back during the fill could not be read.
inline constexpr std::string_view SampleUnreadable = "relecture de contrôle de l'octet %s impossible. %s";
inline constexpr std::string_view ProbableCapacity = " ; capacité réelle probable : %s (%s octets)";

}  // namespace texts

// A test and its result as the summary of a run names them (command line, report).
namespace texts {

inline constexpr std::string_view AnalysisName = "Analyse des fichiers";
inline constexpr std::string_view FreeSpaceName = "Test de l'espace libre";
inline constexpr std::string_view OutcomePassed = "réussi";
inline constexpr std::string_view OutcomeFailed = "échec";
inline constexpr std::string_view OutcomeStopped = "arrêté";
inline constexpr std::string_view OutcomeNotStarted = "non commencé";
inline constexpr std::string_view AnalysisSummary = "%s : %s — %s fichier(s), %s lus en %s (%s/s)";
inline constexpr std::string_view FreeSpaceSummary = "%s : %s — %s écrits, %s relus en %s (%s/s)";

}  // namespace texts
