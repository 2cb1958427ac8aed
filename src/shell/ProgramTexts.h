/*
 * Holds the window's wording as compile-time constants that widgets, dialogs and the report pick
 * by name. Some are complete, others are patterns whose %s slots are filled at run time, and a few
 * patterns are made to sit in the slot of another. Including this header also brings in the
 * engine's, the platform's and the dialogs' texts. Sizes count UTF-8 bytes, not letters: "Échec"
 * has 5 letters but a size of 6.
 */
#pragma once
// Every text the window shows, in one table (the tests' own texts are the
// engine's, in engine/EngineTexts.h). The texts are UTF-8; use
// Text() to hand one to a widget.
#include <QString>
#include <initializer_list>
#include <string_view>

#include "engine/EngineTexts.h"
#include "platform/PlatformTexts.h"
#include "widgets/DialogTexts.h"
#include "widgets/QtText.h"

namespace texts {

// Main window
inline constexpr std::string_view MainCaption = "Test de disque dur";
// In a menu or action text, & marks the next letter as the keyboard mnemonic, and && would show a
// real ampersand. The letters should differ within one menu or bar, or a key press no longer picks
// a single entry: the menus use F, H and A, and the three test actions A, T and E.
inline constexpr std::string_view FileMenu = "&Fichier";
inline constexpr std::string_view Action1Caption = "&Analyser les fichiers ...";
inline constexpr std::string_view Action2Caption = "&Tester l'espace libre ...";
inline constexpr std::string_view Action3Caption = "T&ester un disque ...";
inline constexpr std::string_view FileAnalysisTitle = "Analyse des fichiers";
inline constexpr std::string_view FreeSpaceTitle = "Teste de l'espace libre";
// These two are identifiers rather than wording; the names meant for a screen reader are
// A11yMenuBar and A11yToolBar.
inline constexpr std::string_view MenuBarCaption = "ActionMainMenuBar";
inline constexpr std::string_view ToolBarCaption = "ActionToolBar";

// Captions of the layout; FormCreate replaces them before the window is first shown.
inline constexpr std::string_view LayoutCurrentFolder = "Dossier courrant :";
// Same wording as BytesRead, but shown as a layout caption its slots would appear as a literal %s,
// so it relies on being replaced.
inline constexpr std::string_view LayoutBytesRead = "Nombre d'octet lu : %s, Fichier courrant : %s";
inline constexpr std::string_view LayoutTempFileName = "Nom du fichier temporaire :";
inline constexpr std::string_view LayoutStepUnderWay = "En cours ...";

// Display states
inline constexpr std::string_view NotYetRun = "Le test n'a pas encore été effectué";

// Free-space test
inline constexpr std::string_view TempFileName = "Nom du fichier temporaire : %s";
inline constexpr std::string_view InitialisingBuffer = "Initialisation du contenu du Buffer ...";
inline constexpr std::string_view CreatingTempFile = "Création du fichier temporaire ...";
inline constexpr std::string_view TestingTempFile = "Teste du fichier temporaire ...";
inline constexpr std::string_view VerifyingTempFile = "Vérification du fichier temporaire ...";

// Disk dialog
inline constexpr std::string_view DiskDialogCaption = "Choix du disque";
inline constexpr std::string_view DiskToTest = "Disque à tester :";
inline constexpr std::string_view ComputerItem = "Ordinateur";

// Folder dialog
inline constexpr std::string_view FolderDialogCaption = "Choix du dossier";
inline constexpr std::string_view FolderTreeName = "Dossiers";

// File analysis
inline constexpr std::string_view FolderLine = "Dossier : %s";
// The count comes first and the file second; swapping the slots in a rewording would swap the
// values too.
inline constexpr std::string_view BytesRead = "Nombre d'octet lu : %s, Fichier courrant : %s";

// Names a screen reader gives the controls that share a role
inline constexpr std::string_view A11yFilesProgress = "Fichiers analysés";
inline constexpr std::string_view A11yFileProgress = "Fichier en cours de lecture";
inline constexpr std::string_view A11yFillProgress = "Remplissage de l'espace libre";
inline constexpr std::string_view A11yReadBackProgress = "Relecture du fichier temporaire";
inline constexpr std::string_view A11yFileAnalysisResult = "Résultat de l'analyse des fichiers";
inline constexpr std::string_view A11yFreeSpaceResult = "Résultat du test de l'espace libre";
// Three states in words, where TImageList has pictures for only two, failure and success.
inline constexpr std::string_view A11yNoResult = "Pas de résultat";
inline constexpr std::string_view A11ySuccess = "Réussi";
inline constexpr std::string_view A11yFailure = "Échec";
inline constexpr std::string_view A11yMenuBar = "Barre de menus";
inline constexpr std::string_view A11yToolBar = "Barre d'outils";
inline constexpr std::string_view A11yErrorList = "Erreurs et messages";
inline constexpr std::string_view A11yFolderColumn = "Dossier";

// View menu and the graph of the speeds
inline constexpr std::string_view ViewMenu = "Affic&hage";
inline constexpr std::string_view SpeedGraphAction = "&Graphique du débit";
inline constexpr std::string_view SpeedGraphCaption = "Graphique du débit";
// The units are written here and again in SpeedChartRateUnit and SpeedChartPosition, so changing
// one means changing the others with it.
inline constexpr std::string_view SpeedChartName = "Débit en Mo/s selon la position dans le test en Go";
// Wraps a title that is already complete, as in "Lecture — en cours".
inline constexpr std::string_view SpeedChartRunning = "%s — en cours";
inline constexpr std::string_view SpeedChartNothing = "Aucun débit mesuré pour l'instant.";
inline constexpr std::string_view SpeedChartWrite = "Écriture";
inline constexpr std::string_view SpeedChartRead = "Lecture";
inline constexpr std::string_view SpeedChartRateUnit = "Mo/s";
inline constexpr std::string_view SpeedChartPosition = "Position dans le test (Go)";
// The blank line sets the reason, which fills the slot, apart as a paragraph of its own;
// ReportNotSaved is built the same way.
inline constexpr std::string_view SpeedFilesNotSaved = "Le graphique du débit n'a pas été enregistré à côté du rapport.\n\n%s";

// Help menu and the About box
inline constexpr std::string_view HelpMenu = "&Aide";
// The program's name is spelled out here, in AboutCaption and in MainCaption, so a new name has to
// be changed in all three.
inline constexpr std::string_view AboutAction = "À &propos de Test de disque dur";
inline constexpr std::string_view AboutCaption = "À propos de Test de disque dur";
inline constexpr std::string_view AboutNameAndVersion = "%s, version %s";
// The first two slots take whole paragraphs, such as AboutPurpose and AboutLicence; the last takes
// the Qt version.
inline constexpr std::string_view AboutDetails = "%s\n\n%s\n\nUtilise Qt %s";
inline constexpr std::string_view AboutPurpose =
    "Vérifie qu'un disque, une clé USB ou une carte mémoire est encore fiable.";
inline constexpr std::string_view AboutLicence =
    "Licence : GNU GPL version 3 ou ultérieure (GPL-3.0-or-later). Ce programme est fourni sans aucune garantie.";

// Controls of a run: the option of the free-space test, stop, report, quit, and the error list's copy
inline constexpr std::string_view VerifyAction = "&Vérifier les données relues";
inline constexpr std::string_view StopAction = "A&rrêter le test";
inline constexpr std::string_view ReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view QuitAction = "&Quitter";
inline constexpr std::string_view CopyAction = "&Copier";
inline constexpr std::string_view TestStopped = "Test arrêté";
// The time panel once a stop is asked for, until the test has stopped.
inline constexpr std::string_view Stopping = "Arrêt en cours — %s";

// Disk dialog: a volume of the list
inline constexpr std::string_view DriveCaption = "%s (%s) — %s libres sur %s";
// Adds its note after a text that is already built, so it needs only one slot.
inline constexpr std::string_view ReadOnlyVolume = "%s (lecture seule)";
inline constexpr std::string_view LocalDisk = "Disque local";

// The report of a run
inline constexpr std::string_view ReportDialogCaption = "Enregistrer le rapport";
// Qt's filter syntax: ;; separates the entries and the parentheses hold the patterns, so a
// rewording may change only the words around them.
inline constexpr std::string_view ReportFilter = "Fichiers texte (*.txt);;Tous les fichiers (*)";
// Whatever fills the slots becomes part of a file name, so it must be free of characters such as /
// or, on Windows, a colon.
inline constexpr std::string_view ReportFileNamePattern = "rapport-%s-%s.txt";
inline constexpr std::string_view ReportNotSaved = "Le rapport n'a pas été enregistré.\n\n%s";
inline constexpr std::string_view ReportTitle = "Rapport de %s";
inline constexpr std::string_view ReportVersion = "Version : %s %s";
inline constexpr std::string_view ReportDate = "Date : %s";
inline constexpr std::string_view ReportCommand = "Commande : %s";
inline constexpr std::string_view ReportFolder = "Dossier : %s";
inline constexpr std::string_view ReportDrive = "Disque : %s";
inline constexpr std::string_view ReportVolumeLine = "Volume : %s";
// Four details that together make one value, fit for the single slot of ReportVolumeLine.
inline constexpr std::string_view ReportVolume = "%s (%s), %s, %s";
inline constexpr std::string_view ReportNoLabel = "sans nom";
inline constexpr std::string_view ReportUnknown = "inconnu";
// Starts at the margin; the details of the test below it begin with two spaces and each error line
// with four, and this indentation alone shows what belongs to what in the plain text file.
inline constexpr std::string_view ReportTestResult = "%s : %s";
inline constexpr std::string_view ReportFilesTried = "  Fichiers essayés : %s";
inline constexpr std::string_view ReportBytesRead = "  Octets lus : %s";
inline constexpr std::string_view ReportBytesWritten = "  Octets écrits : %s";
// A rounded size followed by the exact count, for the slot of the two lines above: "  Octets lus :
// 1 Ko (1024 octets)".
inline constexpr std::string_view ReportBytes = "%s (%s octets)";
inline constexpr std::string_view ReportDuration = "  Durée : %s";
inline constexpr std::string_view ReportThroughput = "  Débit moyen : %s";
inline constexpr std::string_view ReportNotMeasurable = "non mesurable";
inline constexpr std::string_view ReportSpeedLine = "  %s";
// A complete line with no slot, the counterpart of ReportErrors when there is nothing to list.
inline constexpr std::string_view ReportNoErrors = "  Erreurs : aucune";
inline constexpr std::string_view ReportErrors = "  Erreurs : %s";
inline constexpr std::string_view ReportErrorLine = "    %s";

}  // namespace texts

