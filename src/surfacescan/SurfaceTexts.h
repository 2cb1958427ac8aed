/*
 * Gives the surface scan its French wording as compile-time constants, shared by the command, the
 * window, the screen reader and the report. Where a text holds %s, the values are put in by
 * position, so a change in the number or order of the %s must be matched wherever the text is
 * filled. In a caption, & marks the access key and is not displayed.
 */
#pragma once
// The texts of the surface scan's command, dialog and window (UTF-8; hand them
// to a widget with Text() from shell/ProgramTexts.h).
#include <string_view>

namespace texts {

inline constexpr std::string_view SurfaceAction = "Tester la &surface d'un périphérique ...";
// On the tool bar, short enough that every button fits beside the others; the tip gives the whole caption.
inline constexpr std::string_view SurfaceToolCaption = "Tester la &surface ...";

// The scan window
inline constexpr std::string_view SurfaceWindowCaption = "Surface de %s";
// Stands in the summary label from the window's construction until an event or a message replaces
// it.
inline constexpr std::string_view SurfaceStarting = "Démarrage du balayage ...";
// The bytes done, then the total, both already carrying their unit.
inline constexpr std::string_view SurfaceReading = "Lecture : %s sur %s";
inline constexpr std::string_view SurfaceStopping = "Arrêt en cours ...";
// The access keys of the three buttons, R, P and F, must stay distinct, or Alt with the letter
// would only move between those sharing it.
inline constexpr std::string_view SurfaceStopAction = "A&rrêter";
inline constexpr std::string_view SurfaceReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view SurfaceCloseAction = "&Fermer";
inline constexpr std::string_view A11ySurfaceMap = "Carte de la surface";
inline constexpr std::string_view A11ySurfaceErrors = "Secteurs illisibles";
inline constexpr std::string_view A11ySurfaceTimes = "Temps";
inline constexpr std::string_view A11ySurfaceLegend = "Légende";
// The number of cells and the size of one, then six counts in the order DescribeMap passes them.
// Swapping two states here alone would announce each with the other's count.
inline constexpr std::string_view SurfaceMapDescription =
    "%s cases de %s : %s normales, %s lentes, %s très lentes, %s illisibles, %s non lues, %s pas encore lues";

// The states of a region, as the legend names them
inline constexpr std::string_view StateNormal = "Normal";
inline constexpr std::string_view StateSlow = "Lent";
inline constexpr std::string_view StateVerySlow = "Très lent";
inline constexpr std::string_view StateUnreadable = "Illisible";
inline constexpr std::string_view StateNotRead = "Non lu";
inline constexpr std::string_view StateNotYetRead = "Pas encore lu";

// Rights and refusals
inline constexpr std::string_view SurfaceRightsCaption = "Droits d'administrateur nécessaires";
// The device, a detail, and the device again. The detail touches the word before it, so it must
// bring its own space or punctuation; left empty, the sentence still reads whole.
inline constexpr std::string_view SurfaceNeedsRights =
    "La lecture de %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez le balayage dans un terminal :\n    sudo disktest --surface %s";
// Takes the device twice and no detail, unlike the text above, so the two are not filled alike.
inline constexpr std::string_view SurfaceNeedsAdministrator =
    "La lecture de %s demande les droits d'administrateur.\n\n"
    "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de commandes "
    "ouverte en tant qu'administrateur :\n    disktest --surface %s";
inline constexpr std::string_view SurfaceRefusedCaption = "Balayage impossible";
inline constexpr std::string_view SurfaceChildFailed = "Le programme de balayage n'a pas pu être lancé : %s";
// Receives the exit code when the child leaves neither a summary nor a message.
inline constexpr std::string_view SurfaceChildEnded = "Le balayage s'est terminé sans résumé (code de sortie %s).";

// The report
inline constexpr std::string_view SurfaceCommandName = "Tester la surface d'un périphérique";
inline constexpr std::string_view SurfaceReportDevice = "Périphérique : %s";
inline constexpr std::string_view SurfaceReportResult = "Surface : %s";
// The leading spaces set the details under the result's line.
inline constexpr std::string_view SurfaceReportUnreadable = "  Octets illisibles : %s";
inline constexpr std::string_view SurfaceReportNotRead = "  Octets non lus : %s";
inline constexpr std::string_view SurfaceReportSummary = "  %s";
inline constexpr std::string_view SurfaceReportFileNamePattern = "rapport-surface-%s.txt";

}  // namespace texts
