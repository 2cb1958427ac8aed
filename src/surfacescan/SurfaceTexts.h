#pragma once
// The texts of the surface scan's command, dialog and window (UTF-8; hand them
// to a widget with Text() from shell/ProgramTexts.h).
#include <string_view>

namespace texts {

inline constexpr std::string_view SurfaceAction = "Tester la &surface d'un périphérique ...";
// On the tool bar, short enough that every button fits beside the others; the tip gives the whole caption.
inline constexpr std::string_view SurfaceToolCaption = "Tester la &surface ...";

// The device dialog
inline constexpr std::string_view DeviceDialogCaption = "Choix du périphérique";
inline constexpr std::string_view DeviceDialogPrompt = "Périphérique à lire en entier (rien n'y est écrit) :";
inline constexpr std::string_view DeviceColumnPath = "Périphérique";
inline constexpr std::string_view DeviceColumnModel = "Modèle";
inline constexpr std::string_view DeviceColumnSize = "Taille";
inline constexpr std::string_view DeviceColumnBus = "Bus";
inline constexpr std::string_view DeviceColumnRemovable = "Amovible";
inline constexpr std::string_view DeviceColumnMounted = "Partitions montées";
inline constexpr std::string_view DeviceYes = "oui";
inline constexpr std::string_view DeviceNo = "non";
inline constexpr std::string_view DeviceBusUnknown = "inconnu";
// The buses as users know them.
inline constexpr std::string_view DeviceBusUsb = "USB";
inline constexpr std::string_view DeviceBusSd = "SD";
inline constexpr std::string_view DeviceBusSata = "SATA";
inline constexpr std::string_view DeviceBusNvme = "NVMe";
inline constexpr std::string_view DeviceBusVirtio = "virtio";
inline constexpr std::string_view DeviceBusLoop = "loop";
// What a device that names no model is: a loop device, the image it shows.
inline constexpr std::string_view DeviceLoopModel = "Fichier image %s";
inline constexpr std::string_view DeviceVirtioModel = "disque virtio";
inline constexpr std::string_view DeviceNotMounted = "aucune";
inline constexpr std::string_view DeviceMountedPart = "%s → %s";
inline constexpr std::string_view DeviceImageModel = "Fichier image";
inline constexpr std::string_view DeviceImageButton = "&Fichier image ...";
inline constexpr std::string_view DeviceImageDialogCaption = "Choisir un fichier image";
inline constexpr std::string_view DeviceImageFilter = "Images de disque (*.img *.iso *.bin *.raw);;Tous les fichiers (*)";
inline constexpr std::string_view DeviceNoneFound = "Aucun périphérique n'a pu être lu : choisissez un fichier image.";
inline constexpr std::string_view A11yDeviceList = "Périphériques";

// The scan window
inline constexpr std::string_view SurfaceWindowCaption = "Surface de %s";
inline constexpr std::string_view SurfaceDeviceLine = "%s — %s";
inline constexpr std::string_view SurfaceStarting = "Démarrage du balayage ...";
inline constexpr std::string_view SurfaceReading = "Lecture : %s sur %s";
inline constexpr std::string_view SurfaceStopping = "Arrêt en cours ...";
inline constexpr std::string_view SurfaceStopAction = "A&rrêter";
inline constexpr std::string_view SurfaceReportAction = "Enregistrer le ra&pport ...";
inline constexpr std::string_view SurfaceCloseAction = "&Fermer";
inline constexpr std::string_view A11ySurfaceMap = "Carte de la surface";
inline constexpr std::string_view A11ySurfaceErrors = "Secteurs illisibles";
inline constexpr std::string_view A11ySurfaceSummary = "Résumé";
inline constexpr std::string_view A11ySurfaceTimes = "Temps";
inline constexpr std::string_view A11ySurfaceLegend = "Légende";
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
inline constexpr std::string_view SurfaceNeedsRights =
    "La lecture de %s demande les droits d'administrateur, et ils n'ont pas pu être obtenus%s.\n\n"
    "Lancez le balayage dans un terminal :\n    sudo disktest --surface %s";
inline constexpr std::string_view SurfaceNoPkexec = " (pkexec est introuvable)";
// An image file is never used with an administrator's rights from the window: its rights are its owner's to give.
inline constexpr std::string_view SurfaceImageNotElevated =
    " (un fichier image n'est jamais ouvert avec les droits d'administrateur depuis la fenêtre ; "
    "son propriétaire peut vous en donner l'accès)";
inline constexpr std::string_view SurfacePkexecRefused = " (pkexec a refusé ou l'authentification a été annulée)";
inline constexpr std::string_view SurfaceNeedsAdministrator =
    "La lecture de %s demande les droits d'administrateur.\n\n"
    "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de commandes "
    "ouverte en tant qu'administrateur :\n    disktest --surface %s";
inline constexpr std::string_view SurfaceRefusedCaption = "Balayage impossible";
inline constexpr std::string_view SurfaceChildFailed = "Le programme de balayage n'a pas pu être lancé : %s";
inline constexpr std::string_view SurfaceChildEnded = "Le balayage s'est terminé sans résumé (code de sortie %s).";

// The report
inline constexpr std::string_view SurfaceCommandName = "Tester la surface d'un périphérique";
inline constexpr std::string_view SurfaceReportDevice = "Périphérique : %s";
inline constexpr std::string_view SurfaceReportResult = "Surface : %s";
inline constexpr std::string_view SurfaceReportUnreadable = "  Octets illisibles : %s";
inline constexpr std::string_view SurfaceReportNotRead = "  Octets non lus : %s";
inline constexpr std::string_view SurfaceReportSummary = "  %s";
inline constexpr std::string_view SurfaceReportFileNamePattern = "rapport-surface-%s.txt";

}  // namespace texts
