/*
 * Supplies the French wording as constants fixed at compile time, inline so that the sources
 * including them share one definition. The code that uses a text fills its %s by position, so
 * changing their number or order means changing the call as well. In a caption, an ampersand marks
 * the letter that Qt pairs with Alt. An accented letter takes more than one byte in UTF-8, so
 * size() is not the number of letters shown.
 */
#pragma once
// The texts of the capacity probe's command, dialog and window, and of the
// restore offered at start (UTF-8; hand them to a widget with Text() from
// shell/ProgramTexts.h).
#include <string_view>

namespace texts {

// The marked letter is the same C as in the shorter tool bar caption below.
inline constexpr std::string_view ProbeAction = "Sonder la &capacité réelle d'un périphérique ...";
// On the tool bar, short enough that every button fits beside the others; the tip gives the whole caption.
inline constexpr std::string_view ProbeToolCaption = "Sonder la &capacité ...";

// The device dialog
inline constexpr std::string_view ProbeDialogCaption = "Choix du périphérique à sonder";
// The pieces are joined by the compiler with nothing between them, so each one but the last ends
// with its own space.
inline constexpr std::string_view ProbeDialogPrompt =
    "Périphérique dont la capacité réelle est à sonder. La sonde écrit à quelques centaines d'endroits : "
    "leur contenu est d'abord sauvegardé dans un journal, puis remis en place et vérifié. Démontez d'abord "
    "les systèmes de fichiers montés du périphérique (la sonde les refuse).";

// The probe window
inline constexpr std::string_view ProbeWindowCaption = "Sonde de capacité de %s";
inline constexpr std::string_view RestoreWindowCaption = "Restauration de %s";
inline constexpr std::string_view ProbeStarting = "Démarrage de la sonde ...";
inline constexpr std::string_view RestoreStarting = "Démarrage de la restauration ...";
// Wraps the name ShowStep has made, which may already have gone through the next pattern:
// "Relecture" in round 2 becomes "Relecture (tour 2)", then "Étape : Relecture (tour 2)".
inline constexpr std::string_view ProbeStepLine = "Étape : %s";
inline constexpr std::string_view ProbeStepRound = "%s (tour %s)";
// The content of an earlier probe, put back from its journal; ProbeStepRestore further down is for
// the present run's own content.
inline constexpr std::string_view ProbeStepRestoreEarlier = "Restauration d'une sonde interrompue";
inline constexpr std::string_view ProbeStepSave = "Sauvegarde du contenu";
inline constexpr std::string_view ProbeStepWrite = "Écriture des marques";
inline constexpr std::string_view ProbeStepRead = "Relecture";
inline constexpr std::string_view ProbeStepRestore = "Restauration du contenu d'origine";
// Says only that the run began and is over. Whether it passed is told by the summary line and the
// icon.
inline constexpr std::string_view ProbeStepEnded = "Terminée";
// The child ended before the probe (or the restore) began: nothing was written.
inline constexpr std::string_view ProbeStepNotStarted = "Non commencée";
// Shown when the child or its rights were refused, and also when the summary itself says
// "not_started".
inline constexpr std::string_view ProbeStepRefused = "Non commencée (refusée)";
// Under way, until the result: what the probe is doing.
inline constexpr std::string_view ProbeUnderWay = "Sonde en cours ...";
// Used for both restoring phases, so it does not say whose content is being put back.
inline constexpr std::string_view ProbeRestoring = "Remise en place du contenu d'origine ...";
inline constexpr std::string_view ProbeStopping =
    "Arrêt en cours : la sonde remet le contenu d'origine en place avant de s'arrêter ...";
// Takes the minutes of patience, the journal's path and the restore command, in that order.
inline constexpr std::string_view ProbeStopOverdue =
    "La sonde ne s'est pas arrêtée dans les %s min : elle est interrompue. Ce qu'elle n'a pas remis en place reste "
    "dans le journal %s ; pour le restaurer : %s";
// Takes the device, the journal and the command. It is added to the line list, and so to the
// record, while the summary line shows the exit code.
inline constexpr std::string_view ProbeJournalLeft =
    "Le contenu d'origine de %s n'a pas été entièrement remis en place : il reste dans le journal %s. "
    "Pour le restaurer : %s";
// Ended also stores this text as the record's summary, so it is what the report ends with.
inline constexpr std::string_view ProbeRestoredSilently =
    "Sonde de capacité : arrêtée — le contenu d'origine de %s a été remis en place (son journal est effacé).";
inline constexpr std::string_view ProbeChildEnded = "La sonde s'est terminée sans résumé (code de sortie %s).";
// RestoreCommand picks this form or the sudo one below; the result is pasted into the two journal
// texts above.
inline constexpr std::string_view ProbeRestoreCommand = "disktest --restaurer %s";
inline constexpr std::string_view ProbeRestoreCommandAsRoot = "sudo disktest --restaurer %s";
// The three buttons mark different letters, R, P and F, so that each has an Alt key of its own in
// the window.
inline constexpr std::string_view ProbeStopAction = "A&rrêter";
inline constexpr std::string_view ProbeReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view ProbeCloseAction = "&Fermer";
inline constexpr std::string_view A11yProbeMap = "Carte des emplacements sondés";
inline constexpr std::string_view A11yProbeLines = "Messages de la sonde";
inline constexpr std::string_view A11yProbeResult = "Résultat de la sonde";
inline constexpr std::string_view A11yProbeStep = "Étape en cours";
inline constexpr std::string_view A11yProbeTimes = "Temps";
inline constexpr std::string_view A11yProbeLegend = "Légende";
// Eight values: the number of cells, the size of one cell, then six counts in the order Kept,
// Overwritten, Lost, Unreadable, NotYetProbed, NoPlace. DescribeMap passes them in that order.
inline constexpr std::string_view ProbeMapDescription =
    "%s cases de %s : %s gardées, %s écrasées, %s perdues, %s illisibles, %s pas encore sondées, %s sans emplacement";

// The states of a place, as the legend names them
inline constexpr std::string_view PlaceKept = "Gardé";
inline constexpr std::string_view PlaceOverwritten = "Écrasé";
inline constexpr std::string_view PlaceLost = "Perdu";
inline constexpr std::string_view PlaceUnreadable = "Illisible";
inline constexpr std::string_view PlaceNotYetProbed = "Pas encore sondé";
// Also the name ProbeStateName falls back on after its switch.
inline constexpr std::string_view PlaceNone = "Sans emplacement";

// Rights and refusals
inline constexpr std::string_view ProbeNeedsRights =
    "L'écriture sur %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez la sonde dans un terminal :\n    sudo disktest --capacite %s";
// Has two %s, one in the sentence and one in the command, where ProbeNeedsRights has a third right
// after "obtenus". The restore's pair below has the same shapes, because ProbeCommand puts either
// pair in the same two fields.
inline constexpr std::string_view ProbeNeedsAdministrator =
    "L'écriture sur %s demande les droits d'administrateur.\n\n"
    "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de commandes "
    "ouverte en tant qu'administrateur :\n    disktest --capacite %s";
inline constexpr std::string_view RestoreNeedsRights =
    "La restauration de %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez-la dans un terminal :\n    sudo disktest --restaurer %s";
inline constexpr std::string_view RestoreNeedsAdministrator =
    "La restauration de %s demande les droits d'administrateur.\n\n"
    "Lancez-la dans une invite de commandes ouverte en tant qu'administrateur :\n    disktest --restaurer %s";
// This title and the next tell two cases apart: the rights are missing, or the child refused the
// device.
inline constexpr std::string_view ProbeRightsCaption = "Droits d'administrateur nécessaires";
inline constexpr std::string_view ProbeRefusedCaption = "Sonde impossible";
inline constexpr std::string_view ProbeChildFailed = "Le programme de sonde n'a pas pu être lancé : %s";

// The report
inline constexpr std::string_view ProbeCommandName = "Sonder la capacité réelle d'un périphérique";
inline constexpr std::string_view RestoreCommandName = "Restaurer un périphérique après une sonde interrompue";
// The single %s takes the bare path, or the path and description already joined by DeviceLine.
inline constexpr std::string_view ProbeReportDevice = "Périphérique : %s";
inline constexpr std::string_view ProbeReportResult = "Sonde de capacité : %s";
// The two leading spaces set this line and the ones after it under the result.
inline constexpr std::string_view ProbeReportVerdict = "  Verdict : %s";
inline constexpr std::string_view ProbeReportCapacity = "  Capacité réelle probable : %s";
inline constexpr std::string_view ProbeReportClaimed = "  Taille annoncée : %s";
inline constexpr std::string_view ProbeReportLastSector = "  Dernier secteur utilisable : %s";
inline constexpr std::string_view ProbeReportPlaces = "  Emplacements relus : %s";
// Used in place of the next text when the record holds no line.
inline constexpr std::string_view ProbeReportNoLines = "  Messages : aucun";
inline constexpr std::string_view ProbeReportLines = "  Messages : %s";
inline constexpr std::string_view ProbeReportSummary = "  %s";
// The stamp that fills this has no colon, which Windows would not accept in a file name.
inline constexpr std::string_view ProbeReportFileNamePattern = "rapport-sonde-%s.txt";
inline constexpr std::string_view ProbeVerdictAuthentic = "authentique";
inline constexpr std::string_view ProbeVerdictWraps = "contrefaçon (ses adresses bouclent)";
inline constexpr std::string_view ProbeVerdictLoses = "contrefaçon (ce qui est écrit au-delà de sa capacité est perdu)";
inline constexpr std::string_view ProbeVerdictFailing = "défaillant";
// Stands both for a run that gave no verdict and for a code VerdictText does not know.
inline constexpr std::string_view ProbeVerdictNone = "aucun";

// The restore offered at start
inline constexpr std::string_view RestoreQuestionCaption = "Sonde de capacité interrompue";
inline constexpr std::string_view RestoreQuestion =
    "Une sonde de capacité de %s a été interrompue : son contenu d'origine est gardé dans un journal. "
    "Le restaurer maintenant ?";
// Takes the journal's path, then one of the two commands below.
inline constexpr std::string_view RestoreUnnamed =
    "Une sonde de capacité a été interrompue : le contenu d'origine de son périphérique est gardé dans le "
    "journal %s, dont le nom ne dit pas le périphérique. Pour le restaurer, une fois le périphérique branché :\n"
    "    %s";
// Has no %s: the device is not known here, so the word in capitals is for the user to replace.
inline constexpr std::string_view RestoreUnnamedCommand = "disktest --restaurer PÉRIPHÉRIQUE";
inline constexpr std::string_view RestoreUnnamedCommandAsRoot = "sudo disktest --restaurer PÉRIPHÉRIQUE";

}  // namespace texts
