/*
 * Compile-time string constants from which the health check builds what it tells the user. The
 * verdict code picks from the first two groups: one word for the verdict, then one phrase for each
 * reason behind it. The later groups label figures, explain why there is no health to tell, and
 * word the self-tests. Placeholders are filled by position, so a text and the call that formats it
 * must agree on how many values there are and in which order.
 */
#pragma once
// The health check's French texts. UTF-8, "%s" placeholders filled by platform::FormatText.
#include <string_view>

namespace texts::health {

// The verdict's words.
inline constexpr std::string_view Good = "bon";
inline constexpr std::string_view Caution = "attention";
inline constexpr std::string_view Bad = "mauvais";
inline constexpr std::string_view NoData = "aucune donnée de santé";

// The reasons of a verdict, in plain words.
inline constexpr std::string_view ReallocatedOne = "1 secteur réalloué";
// Each countable reason has a singular and a plural text. Count() returns the singular as it
// stands and puts the number into the plural, so the first takes no placeholder and the second
// exactly one.
inline constexpr std::string_view Reallocated = "%s secteurs réalloués";
inline constexpr std::string_view PendingOne = "1 secteur en attente de réallocation";
inline constexpr std::string_view Pending = "%s secteurs en attente de réallocation";
inline constexpr std::string_view UncorrectableOne = "1 secteur irrécupérable";
inline constexpr std::string_view Uncorrectable = "%s secteurs irrécupérables";
inline constexpr std::string_view ReallocationEventsOne = "1 événement de réallocation";
inline constexpr std::string_view ReallocationEvents = "%s événements de réallocation";
// The last % is plain text, here and in the other percent texts. That makes these strings unfit
// for the printf family, which would read it as the start of a conversion.
inline constexpr std::string_view Wear = "usure %s %";
// Shared by two rules, bit 0 of the NVMe critical warning and the comparison of the spare with its
// threshold. Because both use this one text, the reason is listed only once when both apply.
inline constexpr std::string_view SpareBelowThreshold = "réserve sous le seuil";
inline constexpr std::string_view TemperatureWarning = "température hors des limites";
inline constexpr std::string_view ReliabilityDegraded = "fiabilité dégradée";
inline constexpr std::string_view ReadOnlyMedium = "support passé en lecture seule";
inline constexpr std::string_view VolatileBackupFailed = "sauvegarde de la mémoire volatile en panne";
// The 0x is part of the text, so the value passed in is bare hexadecimal digits.
inline constexpr std::string_view OtherCriticalWarning = "avertissement critique 0x%s";
inline constexpr std::string_view MediaErrorsOne = "1 erreur de support";
inline constexpr std::string_view MediaErrors = "%s erreurs de support";
inline constexpr std::string_view DiskFailing = "le disque se déclare défaillant (évaluation globale SMART)";
// Takes the attribute's label, its normalised value and its threshold, in that order.
inline constexpr std::string_view AttributeFailingNow = "« %s » sous son seuil (valeur %s, seuil %s)";
inline constexpr std::string_view AttributeFailedPast = "« %s » est passé sous son seuil par le passé";
// The placeholder receives the status text of the log entry, which is smartctl's own wording and
// not French.
inline constexpr std::string_view SelfTestFailed = "le dernier autotest a échoué (%s)";
// The single reason attached to a no-data verdict; NoData above is that verdict's word, and
// NoHealthData below is the long explanation with advice.
inline constexpr std::string_view NoDataReason = "le périphérique ne donne aucune donnée SMART";

// The attributes that matter, by their French names.
inline constexpr std::string_view FigureReallocated = "Secteurs réalloués";
inline constexpr std::string_view FigurePending = "Secteurs en attente de réallocation";
inline constexpr std::string_view FigureUncorrectable = "Secteurs irrécupérables";
inline constexpr std::string_view FigureReallocationEvents = "Événements de réallocation";
inline constexpr std::string_view FigureCrcErrors = "Erreurs CRC de l'interface";
inline constexpr std::string_view FigurePowerOnHours = "Heures de fonctionnement";
inline constexpr std::string_view FigurePowerCycles = "Mises sous tension";
// Accented letters take two bytes in UTF-8: this label has 11 letters but a size() of 12, so
// padding columns by size() would misalign them.
inline constexpr std::string_view FigureTemperature = "Température";
inline constexpr std::string_view FigureTemperatureValue = "%s °C";
inline constexpr std::string_view FigureCriticalWarning = "Avertissement critique";
inline constexpr std::string_view FigureCriticalWarningNone = "aucun";
inline constexpr std::string_view FigureSpare = "Réserve disponible";
// Two values: the spare first, then its threshold.
inline constexpr std::string_view FigureSpareValue = "%s % (seuil %s %)";
inline constexpr std::string_view FigurePercentageUsed = "Usure";
inline constexpr std::string_view FigurePercentValue = "%s %";
inline constexpr std::string_view FigureMediaErrors = "Erreurs de support";
inline constexpr std::string_view FigureUnsafeShutdowns = "Arrêts non sûrs";
inline constexpr std::string_view FigureErrorLogEntries = "Entrées du journal d'erreurs";

// Why there is no health to tell.
inline constexpr std::string_view UnreadableOutput = "la réponse de smartctl est illisible : %s";
inline constexpr std::string_view NotSmartctlOutput = "la réponse de smartctl n'a pas la forme attendue";
// Counts in seconds, whereas SmartctlTimeoutMs is in milliseconds: a limit of 30000 has to be
// passed as 30.
inline constexpr std::string_view SmartctlTimedOut = "smartctl n'a pas répondu dans les %s s";
inline constexpr std::string_view SmartctlFailed = "smartctl a échoué (code %s)";
// The remedy depends on the platform, hence two texts: a package to install here, an executable
// expected beside the program in the next one.
inline constexpr std::string_view SmartctlMissingLinux =
    "smartctl est introuvable (%s) : installez le paquet smartmontools pour lire la santé des disques";
inline constexpr std::string_view SmartctlMissingWindows =
    "smartctl.exe est introuvable (%s) : il doit se trouver à côté de disktest.exe";
inline constexpr std::string_view PermissionDenied = "lecture de %s refusée (permission)";
inline constexpr std::string_view DeviceNotFound = "le périphérique « %s » est introuvable";

// A device with no health data, and what is left to do.
inline constexpr std::string_view NoHealthData =
    "%s ne donne aucune donnée de santé (SMART) : c'est le cas de la plupart des clés USB, des cartes SD "
    "et de nombreux adaptateurs USB. Sa santé ne peut pas être jugée ; le test de surface (--surface) "
    "lit chacun de ses secteurs et la sonde de capacité (--capacite) vérifie sa capacité réelle.";

// The self-tests.
inline constexpr std::string_view ShortTest = "court";
inline constexpr std::string_view ExtendedTest = "long";
inline constexpr std::string_view SelfTestNotStarted = "l'autotest n'a pas pu commencer : %s";
inline constexpr std::string_view SelfTestNotSupported = "le périphérique ne sait pas faire d'autotest";
inline constexpr std::string_view SelfTestLost = "le périphérique ne répond plus pendant l'autotest : %s";
inline constexpr std::string_view SelfTestAborted = "autotest interrompu à la demande";

}  // namespace texts::health
