#pragma once
// The command line's own French texts. UTF-8, "%s" placeholders filled by platform::FormatText.
#include <string_view>

namespace texts::cli {

inline constexpr std::string_view Usage =
    "Usage : disktest [--analyser DOSSIER | --espace-libre DISQUE | --disque DISQUE\n"
    "                  | --surface PERIPHERIQUE | --capacite PERIPHERIQUE\n"
    "                  | --restaurer PERIPHERIQUE | --sante PERIPHERIQUE\n"
    "                  | --performances DISQUE | --performances PERIPHERIQUE --lecture-seule]\n"
    "                 [--autotest court|long] [--taille TAILLE] [--passes N] [--duree SECONDES]\n"
    "                 [--sortie FICHIER] [--verifier] [--json]\n"
    "Sans option, ou avec les seules options de Qt (-platform, -style ...), ouvre la fenêtre\n"
    "« Test de disque dur ».\n"
    "\n"
    "Tests sans fenêtre (aucun affichage n'est nécessaire, par exemple par SSH) :\n"
    "  --analyser DOSSIER     lit chaque fichier sous DOSSIER, du premier au dernier octet,\n"
    "                         par blocs de 512 Kio, et signale ceux qui ne se lisent pas\n"
    "  --espace-libre DISQUE  remplit l'espace libre du disque qui contient DISQUE d'un\n"
    "                         fichier temporaire, le relit, puis le supprime\n"
    "  --disque DISQUE        l'analyse de la racine de ce disque, puis le test de son\n"
    "                         espace libre\n"
    "  --surface PERIPHERIQUE lit chaque secteur d'un périphérique entier, d'une partition\n"
    "                         ou d'un fichier image, sans rien y écrire, chronomètre chaque\n"
    "                         région et signale les secteurs illisibles à l'octet près\n"
    "                         (un périphérique demande les droits d'administrateur)\n"
    "  --capacite PERIPHERIQUE sonde en quelques secondes la capacité réelle d'un\n"
    "                         périphérique entier démonté ou d'un fichier image : écrit des\n"
    "                         marques en des emplacements répartis, les relit, puis remet\n"
    "                         le contenu d'origine, gardé d'abord dans un journal\n"
    "  --restaurer PERIPHERIQUE remet le contenu d'origine d'après le journal d'une sonde\n"
    "                         interrompue (arrêt brutal, périphérique débranché)\n"
    "  --sante PERIPHERIQUE   lit la santé que le disque dit de lui-même (SMART, par\n"
    "                         smartctl) : identité, attributs, journal des autotests, et un\n"
    "                         verdict (bon, attention, mauvais) avec ses raisons ; sans rien\n"
    "                         y écrire. Code 0 bon, 1 attention ou mauvais, 2 sans données\n"
    "  --autotest court|long  avec --sante : lance l'autotest court ou long du disque, en\n"
    "                         suit la progression jusqu'à son résultat (Ctrl+C l'interrompt)\n"
    "  --performances DISQUE  mesure les débits, les IOPS et les latences (séquentiel 1 Mio en\n"
    "                         file de 8 et de 1, aléatoire 4 Kio en file de 32 et de 1, en\n"
    "                         lecture et en écriture) sur un fichier de test dans l'espace\n"
    "                         libre, sans cache, ses données vérifiées à la relecture, puis\n"
    "                         le supprime ; donne les classes C, U, V et A1, A2\n"
    "  --lecture-seule        avec --performances PERIPHERIQUE : les lectures seules, sur tout\n"
    "                         le périphérique, sans rien y écrire\n"
    "  --taille TAILLE        la taille du fichier de test (1G par défaut ; K, M, G, T)\n"
    "  --passes N             les passes de chaque mesure, la meilleure gardée (5 par défaut)\n"
    "  --duree SECONDES       la durée d'une passe (5 par défaut ; 0.5 accepté)\n"
    "  --verifier             le test de l'espace libre écrit dans chaque secteur sa position\n"
    "                         et compare à la relecture : il reconnaît les secteurs corrompus\n"
    "                         et écrasés (disque contrefait qui annonce plus qu'il ne garde)\n"
    "  --sortie FICHIER       avec --surface, --capacite, --restaurer, --sante ou\n"
    "                         --performances --lecture-seule : les lignes vont dans FICHIER\n"
    "                         (créé ou vidé, ou un tube nommé qu'un autre programme lit) au lieu de la\n"
    "                         sortie standard ; une écriture qui y échoue arrête le test (141)\n"
    "  --json                 un objet JSON par ligne, pour les scripts, au lieu du texte\n"
    "  -h, --help             affiche cette aide\n"
    "  --version              affiche le nom et la version du programme\n"
    "\n"
    "DISQUE est un point de montage ou n'importe quel chemin sur le disque.\n"
    "Sortie standard : les lignes d'erreur au fil du test, puis une ligne de bilan par test ;\n"
    "les caractères de contrôle d'un nom de fichier y sont montrés échappés (\\n, \\x1b).\n"
    "Sortie d'erreur, si c'est un terminal : la progression, mise à jour sur place.\n"
    "\n"
    "PERIPHERIQUE est un disque (/dev/sdb), une partition (/dev/sdb1) ou un fichier image.\n"
    "Code de retour : 0 tous les tests ont réussi (tout lu) ; 1 un test a échoué (secteurs\n"
    "illisibles ou non lus) ; 2 usage incorrect, périphérique introuvable ou sans permission\n"
    "ou test impossible à lancer ; 130 après SIGINT (Ctrl+C), 143 après SIGTERM, 141 quand\n"
    "le lecteur de la sortie standard l'a fermée (« | head »), une fois le test arrêté et\n"
    "ses fichiers temporaires supprimés.\n";

inline constexpr std::string_view MessagePrefix = "disktest : %s\n";
inline constexpr std::string_view SeeHelp = "Essayez « disktest --help ».\n";
inline constexpr std::string_view UnknownOption = "option inconnue : %s";
inline constexpr std::string_view UnknownOptionClosest = "option inconnue : %s (voulez-vous dire %s ?)";
inline constexpr std::string_view MissingArgument = "l'option %s demande un argument";
inline constexpr std::string_view UnexpectedArgument = "argument inattendu : %s";
inline constexpr std::string_view NoArgumentTaken = "l'option %s ne prend pas d'argument";
inline constexpr std::string_view OneTestOnly = "un seul test à la fois : %s ou %s";
inline constexpr std::string_view GivenTwice = "l'option %s est donnée deux fois";
inline constexpr std::string_view VerifyWithoutFreeSpace =
    "l'option --verifier ne s'applique qu'à --espace-libre et --disque (l'analyse n'écrit rien à vérifier)";
inline constexpr std::string_view NoTest =
    "aucun test demandé (--analyser, --espace-libre, --disque, --surface, --capacite, --restaurer, --sante ou "
    "--performances)";
inline constexpr std::string_view VerifyWithoutFreeSpaceSurface =
    "l'option --verifier ne s'applique qu'à --espace-libre et --disque (le test de surface n'écrit rien)";
// What disktest-helper, run with an administrator's rights for the window, accepts, and nothing else.
inline constexpr std::string_view HelperPrefix = "disktest-helper : %s\n";
#ifdef _WIN32
inline constexpr std::string_view HelperUsage =
    "refusé : seuls « --surface », « --capacite », « --restaurer », « --sante », « --autotest-court », "
    "« --autotest-long » ou « --performances » (en lecture seule), un disque entier (\\\\.\\PhysicalDriveN) et le "
    "tube de la fenêtre sont acceptés";
#else
inline constexpr std::string_view HelperUsage =
    "refusé : seuls « --surface », « --capacite », « --restaurer », « --sante », « --autotest-court », "
    "« --autotest-long » ou « --performances » (en lecture seule) suivis d'un périphérique (/dev/...) sont acceptés";
#endif
#ifdef _WIN32
inline constexpr std::string_view HelperNotADevice =
    "refusé : « %s » n'est pas un disque entier (\\\\.\\PhysicalDriveN) : ni fichier image, ni volume, ni autre chemin";
#else
inline constexpr std::string_view HelperNotADevice =
    "refusé : « %s » n'est pas un périphérique (/dev/...) nommé tel quel : ni lien, ni fichier image, ni autre chemin";
#endif
// Under pkexec or a set-ID program, the lines go to standard output only: a path given would be written with rights that are not the user's.
inline constexpr std::string_view OutputWithGivenRights =
    "l'option --sortie est refusée avec des droits prêtés (pkexec, programme set-ID) : les lignes vont sur la sortie standard";
inline constexpr std::string_view OutputWithoutSurface =
    "l'option --sortie ne s'applique qu'à --surface, --capacite, --restaurer, --sante et --performances "
    "--lecture-seule";
// The output named by --sortie refused a write for a reason other than its reader gone.
inline constexpr std::string_view OutputFailed = "l'écriture dans « %s » a échoué, le test s'est arrêté : %s";
inline constexpr std::string_view SurfaceNotStarted = "le test de surface n'a pas pu commencer : %s";
inline constexpr std::string_view SurfaceUnexpectedError = "le test de surface s'est interrompu sur une erreur inattendue : %s";
// A device read without the rights to: how to get them.
#ifdef _WIN32
inline constexpr std::string_view SurfaceRefused =
    "lecture de %s refusée (permission). Lancez disktest en tant qu'administrateur : disktest --surface %s";
#else
inline constexpr std::string_view SurfaceRefused =
    "lecture de %s refusée (permission). Lancez : sudo disktest --surface %s";
#endif
inline constexpr std::string_view VerifyWithProbe =
    "l'option --verifier ne s'applique qu'à --espace-libre et --disque (la sonde vérifie toujours ce qu'elle écrit)";
inline constexpr std::string_view ProbeNotStarted = "la sonde de capacité n'a pas pu commencer : %s";
inline constexpr std::string_view RestoreNotStarted = "la restauration n'a pas pu commencer : %s";
inline constexpr std::string_view ProbeUnexpectedError = "la sonde de capacité s'est interrompue sur une erreur inattendue : %s";
// A device written without the rights to: how to get them.
#ifdef _WIN32
inline constexpr std::string_view ProbeRefused =
    "écriture sur %s refusée (permission). Lancez disktest en tant qu'administrateur : disktest %s %s";
#else
inline constexpr std::string_view ProbeRefused = "écriture sur %s refusée (permission). Lancez : sudo disktest %s %s";
#endif
inline constexpr std::string_view FolderNotFound = "le dossier « %s » est introuvable";
inline constexpr std::string_view NotAFolder = "« %s » n'est pas un dossier";
inline constexpr std::string_view PathNotFound = "le chemin « %s » est introuvable";
inline constexpr std::string_view OnNoDrive = "« %s » n'est sur aucun disque";
inline constexpr std::string_view SystemFileSystem =
    "« %s » est un système de fichiers du système, pas un disque : il n'y a rien à tester";
inline constexpr std::string_view AnalysisNotStarted = "l'analyse n'a pas pu commencer : %s";
inline constexpr std::string_view FreeSpaceNotStarted = "le test de l'espace libre n'a pas pu commencer : %s";
inline constexpr std::string_view AnalysisUnexpectedError = "l'analyse s'est interrompue sur une erreur inattendue : %s";
inline constexpr std::string_view FreeSpaceUnexpectedError =
    "le test de l'espace libre s'est interrompu sur une erreur inattendue : %s";
inline constexpr std::string_view UnknownError = "erreur inconnue";

// Without a display the window cannot open; the tests need none.
inline constexpr std::string_view NoDisplay =
    "aucun affichage trouvé (DISPLAY et WAYLAND_DISPLAY sont vides) : la fenêtre ne peut pas s'ouvrir";
inline constexpr std::string_view WithoutDisplay =
    "Les tests se lancent aussi sans fenêtre : disktest --analyser DOSSIER, --espace-libre DISQUE,\n"
    "--disque DISQUE, --surface PERIPHERIQUE, --capacite PERIPHERIQUE, --restaurer PERIPHERIQUE,\n"
    "--sante PERIPHERIQUE ou --performances DISQUE (voir « disktest --help »).\n";

// One summary line per test: title, result, then what it moved.

// The progress line on a terminal.
inline constexpr std::string_view AnalysisProgress = "Analyse : %s % (%s/%s fichiers) — %s lus — %s/s%s";
inline constexpr std::string_view FillProgress = "Remplissage : %s % — %s écrits — %s/s%s";
inline constexpr std::string_view ReadBackProgress = "Relecture : %s % — %s relus — %s/s%s";
inline constexpr std::string_view VerifyProgress = "Vérification : %s % — %s relus — %s/s%s";
inline constexpr std::string_view SurfaceProgress = "Surface : %s % — %s sur %s — %s/s%s";
inline constexpr std::string_view TimeLeft = " — reste %s";
// The probe's: its step, its round past the first, the places read back so far.
inline constexpr std::string_view ProbeProgress = "Sonde : %s%s";
inline constexpr std::string_view ProbeStepRound = "%s (tour %s)";
inline constexpr std::string_view ProbeStepRestoreEarlier = "Restauration d'une sonde interrompue";
inline constexpr std::string_view ProbeStepSave = "Sauvegarde du contenu";
inline constexpr std::string_view ProbeStepWrite = "Écriture des marques";
inline constexpr std::string_view ProbeStepRead = "Relecture";
inline constexpr std::string_view ProbeStepRestore = "Restauration du contenu d'origine";
inline constexpr std::string_view ProbePlacesOfRound = " — %s/%s emplacements relus";
inline constexpr std::string_view ProbePlaces = " — %s emplacements relus";

// The health check (--sante).
inline constexpr std::string_view HealthTitle = "Santé de %s";
inline constexpr std::string_view HealthRow = "  %s : %s";
inline constexpr std::string_view HealthFamily = "Famille";
inline constexpr std::string_view HealthModel = "Modèle";
inline constexpr std::string_view HealthSerial = "Numéro de série";
inline constexpr std::string_view HealthFirmware = "Micrologiciel";
inline constexpr std::string_view HealthCapacity = "Capacité";
inline constexpr std::string_view HealthInterface = "Interface";
inline constexpr std::string_view HealthRotationLabel = "Rotation";
inline constexpr std::string_view HealthRotation = "%s tr/min";
inline constexpr std::string_view HealthSolidState = "aucune (SSD)";
inline constexpr std::string_view HealthAssessment = "Évaluation globale SMART";
inline constexpr std::string_view HealthAssessmentPassed = "réussie";
inline constexpr std::string_view HealthAssessmentFailed = "échouée";
inline constexpr std::string_view HealthAssessmentNone = "non donnée";
inline constexpr std::string_view HealthAttributesTitle = "Attributs (id, nom, valeur, pire, seuil, valeur brute) :";
inline constexpr std::string_view HealthSelfTestsTitle = "Journal des autotests :";
inline constexpr std::string_view HealthSelfTestRow = "  %s — %s — à %s h";
inline constexpr std::string_view HealthVerdictLine = "Santé : %s";
inline constexpr std::string_view HealthNotRead = "Santé : non lue — %s";
inline constexpr std::string_view HealthReasons = " — %s";
inline constexpr std::string_view HealthTimes = " (en %s, dont smartctl %s)";
inline constexpr std::string_view SelfTestShort = "court";
inline constexpr std::string_view SelfTestExtended = "long";
inline constexpr std::string_view SelfTestStartedLine = "Autotest %s lancé";
inline constexpr std::string_view SelfTestProgressLine = "Autotest %s : %s %%s";
inline constexpr std::string_view SelfTestLeft = " — reste %s";
inline constexpr std::string_view SelfTestEndedLine = "Autotest %s terminé : %s";
inline constexpr std::string_view HealthUnexpectedError = "la lecture de la santé s'est interrompue sur une erreur inattendue : %s";
inline constexpr std::string_view VerifyWithHealth =
    "l'option --verifier ne s'applique qu'à --espace-libre et --disque (la lecture de la santé n'écrit rien)";
inline constexpr std::string_view SelfTestWithoutHealth = "l'option --autotest ne s'applique qu'à --sante";
inline constexpr std::string_view SelfTestKindUnknown = "l'option --autotest prend « court » ou « long », pas « %s »";
#ifdef _WIN32
inline constexpr std::string_view HealthRefused =
    "lecture de la santé de %s refusée (permission). Lancez disktest en tant qu'administrateur : disktest --sante %s";
#else
inline constexpr std::string_view HealthRefused =
    "lecture de la santé de %s refusée (permission). Lancez : sudo disktest --sante %s";
#endif
// The benchmark's options and messages.
inline constexpr std::string_view PerformanceOptionAlone = "l'option %s ne s'applique qu'à --performances";
inline constexpr std::string_view SizeWithReadOnly =
    "l'option --taille ne s'applique pas à --lecture-seule : tout le périphérique est lu";
inline constexpr std::string_view VerifyWithPerformance =
    "l'option --verifier ne s'applique qu'à --espace-libre et --disque (la mesure des performances vérifie toujours ce "
    "qu'elle écrit)";
inline constexpr std::string_view BadSize = "taille invalide : « %s » (par exemple 1G, 256M ; de 16M à 1024T)";
inline constexpr std::string_view BadRuns = "nombre de passes invalide : « %s » (de 1 à 100)";
inline constexpr std::string_view BadDuration = "durée invalide : « %s » (en secondes, de 0.1 à 3600)";
inline constexpr std::string_view PerformanceNotStarted = "la mesure des performances n'a pas pu commencer : %s";
inline constexpr std::string_view PerformanceUnexpectedError =
    "la mesure des performances s'est interrompue sur une erreur inattendue : %s";
#ifdef _WIN32
inline constexpr std::string_view PerformanceRefused =
    "lecture de %s refusée (permission). Lancez disktest en tant qu'administrateur : disktest --performances %s "
    "--lecture-seule";
#else
inline constexpr std::string_view PerformanceRefused =
    "lecture de %s refusée (permission). Lancez : sudo disktest --performances %s --lecture-seule";
#endif
inline constexpr std::string_view PerformanceHeader = "%s — %s, %s, %s passe(s) de %s, la meilleure gardée (1 Mo = 10^6 octets)";
inline constexpr std::string_view PerformanceWholeDevice = "%s — %s, tout le périphérique (%s) en lecture seule, %s passe(s) de %s, la meilleure gardée (1 Mo = 10^6 octets)";
inline constexpr std::string_view PrepareProgress = "Préparation du fichier de test : %s % — %s écrits — %s/s%s";
inline constexpr std::string_view MeasureProgress = "Mesure : %s, passe %s/%s (%s/%s)";

}  // namespace texts::cli
