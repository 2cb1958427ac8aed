#pragma once
// The texts that the device tools share: the device dialog, the device line of
// their windows, and why the rights to a device could not be had (UTF-8; hand
// them to a widget with Text() from shell/ProgramTexts.h).
#include <string_view>

namespace texts {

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

// The windows
inline constexpr std::string_view DeviceLine = "%s — %s";
inline constexpr std::string_view A11yDeviceSummary = "Résumé";
// The device's health, beside a scan or a probe, when it gave some
inline constexpr std::string_view DeviceHealthLine = "Santé du disque : %s";
inline constexpr std::string_view DeviceHealthReasons = "%s — %s";
inline constexpr std::string_view DeviceHealthReasonSeparator = ", ";
inline constexpr std::string_view A11yDeviceHealth = "Santé du disque";

// Why the rights could not be had
inline constexpr std::string_view DeviceNoPkexec = " (pkexec est introuvable)";
// An image file is never used with an administrator's rights from the window: its rights are its owner's to give.
inline constexpr std::string_view DeviceImageNotElevated =
    " (un fichier image n'est jamais ouvert avec les droits d'administrateur depuis la fenêtre ; "
    "son propriétaire peut vous en donner l'accès)";
inline constexpr std::string_view DevicePkexecRefused = " (pkexec a refusé ou l'authentification a été annulée)";

}  // namespace texts
