/*
 * Holds the French wording shown by the capacity probe and by the restoration from its journal, as
 * compile-time string views with no logic. Callers supply the arguments as a list, so the number
 * and order of the placeholders in each text are a contract with them: a reworded sentence must
 * keep both. Several texts are fragments that fit inside others: a lost-content phrase completes a
 * verdict, and a verdict completes the summary. A fragment with a placeholder of its own has to be
 * filled before it is put into the outer text.
 */
#pragma once
// The capacity probe's texts: refusals, error lines, the verdicts and the
// summary. UTF-8, "%s" placeholders filled by platform::FormatText.
#include <string_view>

namespace texts {

inline constexpr std::string_view ProbeName = "Sonde de capacité";
inline constexpr std::string_view ProbeContext = "Sonde du périphérique %s";
inline constexpr std::string_view RestoreContext = "Restauration du périphérique %s";

// Refusals: nothing is written.
inline constexpr std::string_view ProbePartition =
    "%s est une partition : la sonde porte sur un périphérique entier. Sondez %s (toutes ses partitions démontées).";
// The device comes first, then its mounted file systems inside the parentheses.
inline constexpr std::string_view ProbeMounted =
    "%s porte des systèmes de fichiers montés (%s) : démontez-les avant la sonde, qui écrit sur le périphérique.";
inline constexpr std::string_view ProbeImageAttached =
    "l'image %s est attachée à %s : détachez-la avant la sonde, qui écrit dans l'image.";
// losetup is the Linux tool for loop devices, so this advice only makes sense on a Linux host.
inline constexpr std::string_view ProbeDeviceAttached =
    "%s est attaché à %s : détachez-le (losetup -d) avant la sonde, qui écrit sur le périphérique.";
inline constexpr std::string_view ProbeWriteProtected =
    "%s est protégé en écriture (verrou d'une carte, périphérique en lecture seule) : levez la protection avant la "
    "sonde, qui écrit sur le périphérique.";
inline constexpr std::string_view ProbeSwap =
    "%s sert d'espace d'échange (%s) : désactivez-le (swapoff) avant la sonde, qui écrit dessus.";
// The parentheses take the list of programs, each worded by ProbeWriter.
inline constexpr std::string_view ProbeWriters =
    "%s est ouvert en écriture par d'autres programmes (%s) : fermez-les avant la sonde, qui écrit dessus.";
// An entry contains a comma itself, so several entries stay readable only with another separator
// between them.
inline constexpr std::string_view ProbeWriter = "%s, processus %s";  // "dd, processus 4242"
inline constexpr std::string_view ProbeTooSmall = "%s est trop petit pour être sondé (%s).";
// The last placeholder completes a command the user will type, so its argument must be in a form
// that the command accepts. The same holds for the other texts that quote --restaurer.
inline constexpr std::string_view JournalForAnother =
    "le journal %s a été écrit pour un autre périphérique (%s) : rien n'est écrit. Rebranchez ce périphérique et "
    "lancez disktest --restaurer %s.";
inline constexpr std::string_view JournalDamaged = "le journal %s est illisible ou endommagé.";
// The final placeholder follows a full stop, so it takes a whole sentence; an empty argument
// leaves a trailing space.
inline constexpr std::string_view JournalCannotBeWritten =
    "le journal de sauvegarde ne peut pas être écrit (%s) : rien n'est écrit sur le périphérique. %s";
inline constexpr std::string_view NoJournal = "aucun journal à restaurer pour %s (%s).";

// During and after the probe.
inline constexpr std::string_view JournalRestoredFirst =
    "un journal d'une sonde interrompue a été trouvé : le contenu du périphérique est d'abord restauré.";
// In order: the journal, the argument of the command, then a closing sentence. RestoreFailed below
// takes the same three.
inline constexpr std::string_view ProbeDeviceGone =
    "le périphérique ne répond plus : la sonde s'arrête. Son contenu d'origine est gardé dans le journal %s ; "
    "une fois le périphérique rebranché, lancez disktest --restaurer %s. %s";
inline constexpr std::string_view RestoreFailed =
    "la restauration du contenu d'origine a échoué : le journal %s est gardé ; lancez disktest --restaurer %s. %s";
inline constexpr std::string_view RestoreMismatch =
    "après restauration, l'octet %s ne se relit pas comme avant la sonde : le journal %s est gardé.";
// The amount restored comes before the number of ranges; the wording also claims a read-back, so
// it fits only once that has succeeded.
inline constexpr std::string_view RestoreDone = "contenu d'origine restauré : %s (%s plages), relu et vérifié.";
inline constexpr std::string_view JournalNotRemoved = "le journal %s n'a pas pu être supprimé. %s";
inline constexpr std::string_view JournalNotRewritten = "le journal %s n'a pas pu être réécrit avec ce qui reste à restaurer. %s";
// A range that does not read back as it was saved, and the ranges left in the journal.
inline constexpr std::string_view RestoreReadsOtherwise = "l'octet %s ne se relit pas comme avant la sonde";
// In order: the first and last byte, the size, the reason, the journal. The reason is a clause
// without a full stop, such as RestoreReadsOtherwise with its byte already filled in, because the
// full stop is supplied here.
inline constexpr std::string_view RestoreRangeLeft =
    "les octets %s à %s (%s) ne sont pas remis en place : %s. Ils restent dans le journal %s.";
// The number of ranges left comes first, then their size, the journal and the argument of the
// command. The journal named now holds only those ranges, so a retry does not touch what is
// already back in place.
inline constexpr std::string_view RestorePartly =
    "contenu d'origine remis en place sauf %s plage(s) (%s) : le journal %s ne garde que celles-ci ; "
    "lancez disktest --restaurer %s pour réessayer.";
// Before anything is written back: the device must show it is the one probed, unchanged since.
inline constexpr std::string_view RestoreDeviceChanged =
    "%s a changé depuis la sonde interrompue (l'octet %s ne porte ni son contenu d'origine ni les marques de la "
    "sonde) : rien n'est écrit, le journal %s est gardé.";
// Differs from RestoreDeviceChanged by the stamps: here none was seen, so the device may be
// another one altogether, and writing the saved content could destroy its data.
inline constexpr std::string_view RestoreNoEvidence =
    "%s ne porte aucune marque de la sonde interrompue et ne se relit pas comme le journal l'a gardé (octet %s) : "
    "ce n'est pas le périphérique sondé, ou il a changé depuis ; rien n'est écrit, le journal %s est gardé.";
// The journal can go in this case, because the device already holds everything it would put back.
inline constexpr std::string_view RestoreNothingToDo =
    "%s porte déjà son contenu d'origine, sans marque de la sonde : il n'y a rien à remettre ; le journal %s est effacé.";
// Stamps on the device show that the probe did write, so the journal is kept although it has no
// valid content to restore.
inline constexpr std::string_view JournalWithoutCommitStamped =
    "le journal %s ne garde aucun contenu d'origine valable, mais %s porte des marques de la sonde (octet %s) : "
    "il est gardé, rien n'est écrit.";
// Rests on the journal's header being written before the device is first touched: without a header
// there is nothing to undo, and erasing the journal loses nothing.
inline constexpr std::string_view JournalNeverBegun =
    "le journal %s a été interrompu avant son en-tête : rien n'a été écrit sur le périphérique ; il est effacé.";
// The second placeholder counts the intact ranges before the damage; only those are restored.
inline constexpr std::string_view JournalDamagedKept =
    "le journal %s est endommagé après ses %s premières plages : elles sont restaurées, le journal est gardé.";

// The verdicts.
inline constexpr std::string_view VerdictAuthentic = "authentique";
inline constexpr std::string_view VerdictWraps = "contrefaçon (ses adresses bouclent)";
// The placeholder takes one of the lost-content phrases below. With LostZeros the verdict ends
// "est perdu : il se relit en zéros)".
inline constexpr std::string_view VerdictLoses = "contrefaçon (ce qui est écrit au-delà de sa capacité est perdu : %s)";
inline constexpr std::string_view VerdictFailing = "défaillant (des emplacements sous la limite sont perdus ou illisibles : %s)";
// This verdict and the next two come without a capacity, so they suit ProbeSummaryNoResult, as in
// "Sonde de capacité : arrêtée".
inline constexpr std::string_view VerdictStopped = "arrêtée";
inline constexpr std::string_view VerdictNotStarted = "non lancée";
inline constexpr std::string_view VerdictUnfinished = "inachevée, sans verdict";
inline constexpr std::string_view RestoreName = "Restauration";
inline constexpr std::string_view RestoreSucceeded = "réussie, contenu d'origine remis et vérifié";
inline constexpr std::string_view RestoreUnfinished = "échec, le journal est gardé";
// These six phrases match the values of TLostContent except None, which has no wording; a new
// value there needs a phrase here.
inline constexpr std::string_view LostZeros = "il se relit en zéros";
inline constexpr std::string_view LostOnes = "il se relit en octets 0xFF";
inline constexpr std::string_view LostOtherData = "il se relit en données anciennes ou altérées";
inline constexpr std::string_view LostRecentData = "il se relit en données écrites ailleurs pendant la sonde";
inline constexpr std::string_view LostErrors = "erreurs de lecture ou d'écriture";
inline constexpr std::string_view LostMixed = "contenus divers";

// "Sonde de capacité : <verdict> — capacité réelle probable : X (N octets) sur Y annoncés ; dernier secteur utilisable : S"
inline constexpr std::string_view ProbeSummary = "%s : %s — capacité réelle probable : %s (%s octets) sur %s annoncés ; "
                                                 "dernier secteur utilisable : %s";
inline constexpr std::string_view ProbeSummaryNoResult = "%s : %s";
// Fits the last placeholder of ProbeSummary when the capacity is zero: sectors count from 0, so
// the last one would be number −1.
inline constexpr std::string_view NoUsableSector = "aucun";
// After an authentic device's summary: what was proven, and what only filling it can show.
inline constexpr std::string_view AuthenticProof =
    " ; aucune contrefaçon décelée : %s emplacements répartis du début à la fin relus intacts, un cache d'écriture "
    "de %s au plus écarté ; une contrefaçon qui garde ses premières écritures où qu'elles aillent ne se décèle "
    "qu'au test de l'espace libre vérifié (--espace-libre --verifier)";

}  // namespace texts
