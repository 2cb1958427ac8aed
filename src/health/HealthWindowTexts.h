/*
 * These constants hold the French wording of the disk health feature: its menu entry and device
 * prompt, its window, the self-tests, the refusals and the text report. Nothing is computed here;
 * code picks a constant and replaces each %s with a value. The placeholders carry no number, so
 * their count and order form a contract with the code that fills them, and a reworded sentence
 * must keep both. An ampersand marks the next letter as the keyboard shortcut. Each view covers a
 * string literal, which lives as long as the program, so a copied view stays valid.
 */
#pragma once
// The texts of the health command's entry and window (UTF-8; hand them to a
// widget with Text() from widgets/QtText.h).
#include <string_view>

namespace texts {

// Its letter is the D: the S is the surface scan's, and no two entries of the menu share one.
inline constexpr std::string_view HealthAction = "Santé du &disque ...";
// Repeats the text of HealthAction as a separate constant, so a new wording or shortcut letter
// there does not reach this one.
inline constexpr std::string_view HealthToolCaption = "Santé du &disque ...";
inline constexpr std::string_view HealthDialogCaption = "Santé d'un disque";
inline constexpr std::string_view HealthDialogPrompt = "Disque dont la santé est lue (rien n'y est écrit) :";

// The window
inline constexpr std::string_view HealthWindowCaption = "Santé de %s";
inline constexpr std::string_view HealthReading = "Lecture de la santé du disque ...";
inline constexpr std::string_view HealthVerdictLine = "Verdict : %s";
inline constexpr std::string_view HealthIdentityCaption = "Identité";
inline constexpr std::string_view HealthMaker = "Fabricant et famille :";
inline constexpr std::string_view HealthModel = "Modèle :";
inline constexpr std::string_view HealthSerial = "Numéro de série :";
inline constexpr std::string_view HealthFirmware = "Micrologiciel :";
inline constexpr std::string_view HealthCapacity = "Capacité :";
inline constexpr std::string_view HealthInterface = "Interface :";
// Takes the interface first and the smartctl device type second; swapped values would still read
// plausibly, so the mistake is easy to miss.
inline constexpr std::string_view HealthInterfaceType = "%s (smartctl -d %s)";
inline constexpr std::string_view HealthRotation = "Rotation :";
// The rate goes in as text: "7200" gives "7200 tr/min". A drive without rotation has its own
// wording in HealthSolidState.
inline constexpr std::string_view HealthRotationRate = "%s tr/min";
inline constexpr std::string_view HealthSolidState = "SSD (sans rotation)";
inline constexpr std::string_view HealthUnknown = "inconnu";
inline constexpr std::string_view HealthAssessment = "Évaluation globale :";
inline constexpr std::string_view HealthAssessmentPassed = "réussie";
inline constexpr std::string_view HealthAssessmentFailed = "échec";
inline constexpr std::string_view HealthFiguresCaption = "Ce qui compte";
inline constexpr std::string_view HealthFigureColumn = "Attribut";
inline constexpr std::string_view HealthRawColumn = "Valeur brute";
// The shortcut letters of the window are T here, then C, L, R, A, P and F further down, no two
// alike. A new caption needs a letter outside this set, since a shared one makes the shortcut
// ambiguous and it no longer triggers a single button.
inline constexpr std::string_view HealthAllAttributes = "&Tous les attributs";
inline constexpr std::string_view HealthColumnId = "N°";
inline constexpr std::string_view HealthColumnName = "Nom";
inline constexpr std::string_view HealthColumnValue = "Valeur";
inline constexpr std::string_view HealthColumnWorst = "Pire";
inline constexpr std::string_view HealthColumnThreshold = "Seuil";
inline constexpr std::string_view HealthColumnFailed = "Sous le seuil";
inline constexpr std::string_view HealthFailedNow = "maintenant";
inline constexpr std::string_view HealthFailedPast = "par le passé";

// The self-tests
inline constexpr std::string_view HealthSelfTestCaption = "Autotest";
inline constexpr std::string_view HealthShortTest = "Autotest &court";
inline constexpr std::string_view HealthExtendedTest = "Autotest &long";
inline constexpr std::string_view HealthStopTest = "A&rrêter l'autotest";
// The second percent sign is plain text: "40" gives "Autotest en cours : 40 % fait". A
// printf-style function would read "% f" as a conversion of its own and look for a second
// argument, so this text needs a formatter that replaces %s alone.
inline constexpr std::string_view HealthTestRunning = "Autotest en cours : %s % fait";
inline constexpr std::string_view HealthTestLeft = "reste environ %s";
inline constexpr std::string_view HealthTestStopping = "Arrêt de l'autotest ...";
// The exit code goes in as text, like the other numbers in these constants, because %s is the sole
// placeholder used.
inline constexpr std::string_view HealthTestEnded = "L'autotest s'est terminé sans résultat (code de sortie %s).";
inline constexpr std::string_view HealthLogCaption = "Journal des autotests";
inline constexpr std::string_view HealthLogType = "Type";
inline constexpr std::string_view HealthLogStatus = "État";
inline constexpr std::string_view HealthLogHours = "Heures";
inline constexpr std::string_view HealthLogEmpty = "aucun autotest";
inline constexpr std::string_view HealthRefresh = "&Actualiser";
inline constexpr std::string_view HealthReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view HealthCloseAction = "&Fermer";

// Accessible names
inline constexpr std::string_view A11yHealthVerdict = "Verdict de santé";
inline constexpr std::string_view A11yHealthReasons = "Raisons du verdict";
inline constexpr std::string_view A11yHealthFigures = "Attributs qui comptent";
inline constexpr std::string_view A11yHealthAttributes = "Tous les attributs";
inline constexpr std::string_view A11yHealthTestProgress = "Avancement de l'autotest";
inline constexpr std::string_view A11yHealthTestStatus = "État de l'autotest";
inline constexpr std::string_view A11yHealthLog = "Journal des autotests";
inline constexpr std::string_view A11yHealthMessage = "Message";

// Rights and refusals
inline constexpr std::string_view HealthRightsCaption = "Droits d'administrateur nécessaires";
// Takes three values: the device, an optional detail, and the device again for the command. The
// detail follows "obtenus" directly, so it must bring its own leading space or punctuation, and an
// empty one leaves the sentence intact. The line with the command is indented to stand apart from
// the prose.
inline constexpr std::string_view HealthNeedsRights =
    "La lecture de la santé de %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez-la dans un terminal :\n    sudo disktest --sante %s";
// Takes the device twice and has no place for a detail, so its argument list cannot be shared with
// HealthNeedsRights, which takes three values.
inline constexpr std::string_view HealthNeedsAdministrator =
    "La lecture de la santé de %s demande les droits d'administrateur.\n\n"
    "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de commandes "
    "ouverte en tant qu'administrateur :\n    disktest --sante %s";
inline constexpr std::string_view HealthRefusedCaption = "Santé illisible";
inline constexpr std::string_view HealthChildFailed = "Le programme de lecture de la santé n'a pas pu être lancé : %s";
// Covers a child that did start but ended without an answer; HealthChildFailed covers one that
// could not be launched.
inline constexpr std::string_view HealthChildEnded = "La lecture de la santé s'est terminée sans réponse (code de sortie %s).";

// The report
inline constexpr std::string_view HealthCommandName = "Santé du disque";
// The value becomes part of a file name, so it must hold no path separator: "sda" gives
// "rapport-sante-sda.txt", while "/dev/sda" would turn the name into a path through other folders.
inline constexpr std::string_view HealthReportFileNamePattern = "rapport-sante-%s.txt";
inline constexpr std::string_view HealthReportDevice = "Périphérique : %s";
inline constexpr std::string_view HealthReportVerdict = "Santé : %s";
inline constexpr std::string_view HealthReportReason = "  - %s";
inline constexpr std::string_view HealthReportIndented = "  %s";
inline constexpr std::string_view HealthReportRow = "  %s %s";
inline constexpr std::string_view HealthReportFigure = "  %s : %s";
inline constexpr std::string_view HealthReportIdentity = "Identité :";
inline constexpr std::string_view HealthReportFigures = "Ce qui compte :";
inline constexpr std::string_view HealthReportAttributes = "Attributs (n°, nom, valeur, pire, seuil, valeur brute) :";
// The first six values follow the order announced by HealthReportAttributes. The seventh touches
// the raw value without a space because it is an optional suffix, empty for an attribute that has
// nothing to add.
inline constexpr std::string_view HealthReportAttribute = "  %s %s %s %s %s %s%s";
// Starts with a space so that it can follow the raw value directly: with "maintenant", a raw value
// of 12 ends the row as "12 (sous le seuil maintenant)".
inline constexpr std::string_view HealthReportAttributeFailed = " (sous le seuil %s)";
inline constexpr std::string_view HealthReportLog = "Journal des autotests :";
// Type, status and hours come in the same order as the log's column captions HealthLogType,
// HealthLogStatus and HealthLogHours.
inline constexpr std::string_view HealthReportLogEntry = "  %s — %s — à %s h";
inline constexpr std::string_view HealthReportLastTest = "Dernier autotest : %s";

}  // namespace texts
