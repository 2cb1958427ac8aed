/*
 * Holds the French wording of the benchmark: captions, progress lines, refusals, grid cells and
 * report lines. The constants are views on literals, valid for the whole life of the program. Each
 * %s is filled in order by the code that formats the text, so moving or adding one means changing
 * the list of values at its use. A single & in a button, label or menu text marks the letter of
 * its keyboard shortcut.
 */
#pragma once
// The texts of the performance benchmark's command and window (UTF-8; hand
// them to a widget with Text() from widgets/QtText.h).
#include <string_view>

namespace texts {

inline constexpr std::string_view PerformanceAction = "&Mesurer les performances ...";

// The window
inline constexpr std::string_view PerformanceWindowCaption = "Performances";
// Filled with the drive or the device path alone, without the device's description, which keeps
// the title short.
inline constexpr std::string_view PerformanceWindowCaptionOf = "Performances de %s";
inline constexpr std::string_view PerformanceTargetNone = "Choisissez un lecteur ou un périphérique.";
// Tells the user before the start that a drive's run writes a file and removes it after; the
// device's text below promises reads alone.
inline constexpr std::string_view PerformanceTargetDrive = "Lecteur %s : un fichier de test dans son espace libre, effacé après";
inline constexpr std::string_view PerformanceTargetDevice = "Périphérique %s : lectures seules";
inline constexpr std::string_view PerformanceDriveButton = "&Lecteur ...";
inline constexpr std::string_view PerformanceDeviceButton = "Pé&riphérique ...";
// The labels of the three settings also serve as the accessible names of their fields, once the &
// is taken out.
inline constexpr std::string_view PerformanceSizeLabel = "&Taille du test :";
inline constexpr std::string_view PerformanceRunsLabel = "&Passes :";
inline constexpr std::string_view PerformanceSecondsLabel = "&Durée d'une passe :";
inline constexpr std::string_view PerformanceSecondsValue = "%s s";
inline constexpr std::string_view PerformanceStartAction = "&Démarrer";
inline constexpr std::string_view PerformanceStopAction = "A&rrêter";
inline constexpr std::string_view PerformanceReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view PerformanceCloseAction = "&Fermer";
inline constexpr std::string_view PerformanceStarting = "Démarrage de la mesure ...";
inline constexpr std::string_view PerformanceStopping = "Arrêt en cours ...";
// Shown while the file's total is not known; the next text takes over once there is one, with the
// bytes done, then the total.
inline constexpr std::string_view PerformanceWritingFile = "Écriture du fichier de test ...";
inline constexpr std::string_view PerformanceWritingFileOf = "Écriture du fichier de test : %s sur %s";
// In order: the row's name, the side, the run under way, the number of runs.
inline constexpr std::string_view PerformanceMeasuring = "Mesure : %s, %s (passe %s sur %s)";
// Used only when the child ended with neither a summary nor a message to explain it.
inline constexpr std::string_view PerformanceChildEnded = "La mesure s'est terminée sans résumé (code de sortie %s).";
inline constexpr std::string_view PerformanceDeviceDialogCaption = "Choix du périphérique à mesurer";
inline constexpr std::string_view PerformanceDeviceDialogPrompt =
    "Périphérique dont les performances de lecture sont à mesurer (rien n'y est écrit) :";
// With an administrator's rights the helper takes the operation and the device alone.
inline constexpr std::string_view PerformanceElevatedDefaults =
    "Avec les droits d'administrateur, la mesure prend la taille et les passes par défaut.";

// Rights and refusals
inline constexpr std::string_view PerformanceRightsCaption = "Droits d'administrateur nécessaires";
// The second %s touches the word before it, so what fills it must bring its own space or
// punctuation. The last one stands inside a command the user can copy.
inline constexpr std::string_view PerformanceNeedsRights =
    "La lecture de %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez la mesure dans un terminal :\n    sudo disktest --performances %s --lecture-seule";
// One %s fewer than the text above: no reason is given here, so the two take different values.
inline constexpr std::string_view PerformanceNeedsAdministrator =
    "La lecture de %s demande les droits d'administrateur.\n\n"
    "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de commandes "
    "ouverte en tant qu'administrateur :\n    disktest --performances %s --lecture-seule";
inline constexpr std::string_view PerformanceRefusedCaption = "Mesure impossible";
inline constexpr std::string_view PerformanceChildFailed = "Le programme de mesure n'a pas pu être lancé : %s";

// The grid
inline constexpr std::string_view A11yPerformanceGrid = "Grille des performances";
inline constexpr std::string_view A11yPerformanceClasses = "Classes de la carte";
inline constexpr std::string_view A11yPerformanceErrors = "Erreurs";
inline constexpr std::string_view PerformanceColumnRead = "Lecture";
inline constexpr std::string_view PerformanceColumnWrite = "Écriture";
// The mark of a cell that waits for its turn; at the end of the run the cells still waiting turn
// to the next text.
inline constexpr std::string_view PerformanceCellNotYet = "—";
inline constexpr std::string_view PerformanceCellNotMeasured = "non mesuré";
// The %s is the count of wrong sectors. The line breaks are for the window's cell; the report's
// table and the accessible text turn them into commas.
inline constexpr std::string_view PerformanceCellFlagged = "ÉCARTÉ\n%s secteurs relus faux :\nce n'est pas une vitesse";
inline constexpr std::string_view PerformanceCellIops = "%s IOPS";
inline constexpr std::string_view PerformanceCellLatency = "moy. %s, p99 %s";
// Row, side, then the cell's text on one line: a screen reader hears which figure it is without
// going to the headers.
inline constexpr std::string_view PerformanceCellAccessible = "%s, %s : %s";
// The CSV's header: plain ASCII names, for the spreadsheets and scripts that read it.
inline constexpr std::string_view PerformanceCsvHeader =
    "cellule,bloc_octets,profondeur,sens,etat,mo_par_s,iops,latence_moyenne_us,latence_p99_us";

// The report
inline constexpr std::string_view PerformanceCommandName = "Mesurer les performances";
inline constexpr std::string_view PerformanceReportTarget = "Cible : %s";
inline constexpr std::string_view PerformanceReportResult = "Performances : %s";
// Takes the size already formatted, then the runs and the seconds as plain numbers; the unit of
// the seconds is in the text.
inline constexpr std::string_view PerformanceReportSettings = "  Taille du test : %s, %s passe(s) de %s s, la meilleure gardée";
inline constexpr std::string_view PerformanceReportGrid = "Grille :";
// Row, side, then the figure on one line; the two leading spaces set it under its heading.
inline constexpr std::string_view PerformanceReportFigure = "  %s, %s : %s";
inline constexpr std::string_view PerformanceReportCsv = "Grille (CSV) :";
inline constexpr std::string_view PerformanceReportClasses = "Classes :";
// An indented line, used for each of the card's classes and for the closing summary.
inline constexpr std::string_view PerformanceReportSummary = "  %s";
inline constexpr std::string_view PerformanceReportFileNamePattern = "rapport-performances-%s.txt";

}  // namespace texts
