/*
 * Words what the benchmark tells, in French. The placeholders have no names and are filled by
 * position, so a reworded text must keep their number and order or change together with its
 * caller. Several entries are pieces that fit inside others, which is why some begin in lower
 * case, with a comma or with an article.
 */
#pragma once
// The benchmark's texts: its error and information lines, the class verdicts,
// the grid's figures. UTF-8, "%s" placeholders filled by platform::FormatText.
// Its rates are in Mo/s of 10^6 bytes, as the card classes count them.
#include <string_view>

namespace texts {

inline constexpr std::string_view PerformanceName = "Mesure des performances";
inline constexpr std::string_view PerformanceFileContext = "Fichier de test %s";
inline constexpr std::string_view PerformanceDeviceContext = "Lecture du périphérique %s";
inline constexpr std::string_view PerformanceTempFilePrefix = "PERF";

// Before the test: why it does not start, or what it changed to start.
inline constexpr std::string_view PerformanceDriveFull =
    "Le disque \"%s\" n'a que %s libres : il en faut au moins %s pour mesurer ses performances, rien n'est mesuré.";
inline constexpr std::string_view PerformanceShrunk =
    "le disque \"%s\" n'a pas la place d'un fichier de %s : le test se fait sur %s.";
inline constexpr std::string_view PerformanceDeviceTooSmall = "%s est trop petit pour mesurer ses performances (%s).";
inline constexpr std::string_view PerformanceNotDirect =
    "le système refuse les accès directs sur %s : les mesures passeraient par son cache, rien n'est mesuré.";
inline constexpr std::string_view PerformanceReadOnlyUnchecked =
    "lecture seule : les données du périphérique ne sont pas les nôtres, elles ne sont pas vérifiées.";

// During the test.
inline constexpr std::string_view PerformanceIoError = "%s : %s à l'octet %s.";  // cell, reason, offset
inline constexpr std::string_view PerformanceShortTransfer = "transfert incomplet (%s octets)";
inline constexpr std::string_view PerformanceDeviceGone =
    "le périphérique ne répond plus (débranché ?) pendant %s : le test s'arrête.";
// The unit is part of the text, so the first argument is a number of seconds: a patience of
// 20'000'000'000 ns is told as 20.
inline constexpr std::string_view PerformanceNoAnswer =
    "aucune requête n'a abouti en %s s pendant %s : le périphérique ne répond plus, le test s'arrête.";
// The last placeholder touches the offset because PerformanceWrapped brings its own comma. A
// sector at 4096 holding the data of 0 reads "le premier à l'octet 4096, qui contient les données
// de l'octet 0"; an empty argument closes the bracket right after 4096.
inline constexpr std::string_view PerformanceWrongData =
    "%s : %s secteurs relus ne contiennent pas ce qui y a été écrit (le premier à l'octet %s%s) : "
    "ce chiffre n'est pas une vitesse, il est écarté.";
inline constexpr std::string_view PerformanceWrapped = ", qui contient les données de l'octet %s";
// Takes the cell's place in a line, article included, so that it reads well after "pendant".
inline constexpr std::string_view PerformancePreparing = "l'écriture du fichier de test";
inline constexpr std::string_view PerformanceCell = "%s %s";  // "SEQ1M Q8 lecture"
inline constexpr std::string_view PerformanceRead = "lecture";
inline constexpr std::string_view PerformanceWrite = "écriture";

// The figures and the verdicts.
inline constexpr std::string_view DecimalRate = "%s Mo/s";
// The percent sign after 99 is text: a space follows it, so it is not a placeholder, though printf
// would take "% s" for a conversion.
inline constexpr std::string_view CellFigures = "%s : %s, %s IOPS, latence moyenne %s, 99 % sous %s";
inline constexpr std::string_view CellDiscarded = "%s : écarté (données relues fausses)";
inline constexpr std::string_view CellNotMeasured = "%s : non mesuré";
inline constexpr std::string_view Microseconds = "%s µs";
inline constexpr std::string_view Milliseconds = "%s ms";
inline constexpr std::string_view PerformanceSummary = "%s : %s — %s mesures sur %s en %s";
inline constexpr std::string_view ApplicationClassLine = "Classe d'application : %s";
// Ten placeholders: one in front, then three for each figure. IOPS is written in the first two
// groups; the third names no unit, so its arguments must carry it.
inline constexpr std::string_view ApplicationClassFigures =
    "%s (lecture aléatoire %s IOPS %s %s, écriture aléatoire %s IOPS %s %s, écriture séquentielle soutenue %s %s %s)";
inline constexpr std::string_view NoApplicationClass = "aucune classe A";
inline constexpr std::string_view ApplicationClassUnknown =
    "classe A non établie : les mesures aléatoires ou séquentielles en écriture manquent ou ont été écartées";
inline constexpr std::string_view SustainedWriteUnknown =
    "Écriture soutenue minimale : non mesurée — classe non établie";

}  // namespace texts
